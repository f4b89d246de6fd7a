// Every language's outline rules on arbitrary lines, plus the language and
// extension readers: no crash, and a symbol names its own line.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "workspace/read/outline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace havrel;
  auto f = fuzz::fields(data, size, 2);
  (void)outlineLanguage(f[0]);
  (void)outlineExtensions(f[0]);
  for (const auto& [language, rules] : outlinePatterns()) {
    auto symbol = outlineLine(f[1], 7, rules);
    if (!symbol) continue;
    auto line = symbol->find("line");
    fuzz::check(line != symbol->end() && line->second == Json(int64_t{7}), "the symbol carries its line number");
    auto name = symbol->find("name");
    fuzz::check(name != symbol->end() && name->second.isString() && !name->second.asString().empty(),
                "a symbol has a name");
  }
  return 0;
}
