// The JSON reader on arbitrary bytes; whatever it accepts must write out and
// read back to the same text.
#include <cstdint>
#include <string>

#include "core/json.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace havrel;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = parseJson(text);
  if (!parsed) return 0;
  auto compact = encodeJson(*parsed, false);
  auto indented = encodeJson(*parsed, true);
  fuzz::check(compact.has_value() && indented.has_value(), "a parsed value always encodes");
  auto again = parseJson(*compact);
  fuzz::check(again.has_value(), "encoded JSON parses");
  fuzz::check(encodeJsonCompact(*again) == *compact, "compact text is stable");
  auto fromIndented = parseJson(*indented);
  fuzz::check(fromIndented.has_value() && encodeJsonCompact(*fromIndented) == *compact,
              "indented text reads back to the same value");
  return 0;
}
