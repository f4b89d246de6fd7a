// The JSON reader on arbitrary bytes; whatever it accepts must write out,
// read back, and settle on one text.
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
  // Invalid UTF-8 is written as the escape \ufffd and reads back as a valid
  // U+FFFD, which is then written raw: the text is stable from the second
  // round on, and both forms read back to one value.
  auto again = parseJson(*compact);
  fuzz::check(again.has_value(), "encoded JSON parses");
  std::string second = encodeJsonCompact(*again);
  auto third = parseJson(second);
  fuzz::check(third.has_value() && encodeJsonCompact(*third) == second, "compact text is stable");
  auto fromIndented = parseJson(*indented);
  fuzz::check(fromIndented.has_value() && *fromIndented == *again, "indented text reads back to the same value");
  return 0;
}
