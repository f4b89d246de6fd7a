#pragma once
// Small byte-level text functions with no dependency beyond the standard
// library. They treat text as bytes: no Unicode rules apply.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace havrel {

// Surrounding white space removed (space, tab, CR, LF, VT, FF).
std::string_view trimSpace(std::string_view text);

// The pieces of a comma-separated list, each trimmed; empty pieces left out.
std::vector<std::string_view> commaSeparated(std::string_view text);

// A-Z lowered; every other byte unchanged.
std::string asciiLower(std::string_view text);

// The text when at most maximum bytes, else its first maximum bytes + "\n...".
std::string truncate(std::string_view text, size_t maximum);

}  // namespace havrel
