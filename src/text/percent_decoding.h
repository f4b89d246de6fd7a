#pragma once
// Percent-decoding of URL paths and query strings.
#include <string>
#include <string_view>

namespace havrel {

// Path rules keep "+" as "+"; query rules (plusIsSpace) turn it into a space.
// An escape that is cut short or not two hex digits gives false.
bool percentDecode(std::string_view text, bool plusIsSpace, std::string& out);

}  // namespace havrel
