#pragma once
// Text resources (page and script templates) and their placeholders.
#include <string>
#include <string_view>
#include <vector>

namespace havrel {

// Replaces "{{1}}" ... "{{9}}" in one pass with values[0] ... values[8];
// inserted text is never scanned again.
std::string fillTemplate(std::string_view text, const std::vector<std::string>& values);

// Escapes < > & ' " for HTML text and attributes.
std::string htmlEscape(std::string_view value);

}  // namespace havrel
