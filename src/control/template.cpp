/*
 * Fills numbered placeholders in page and script templates, and escapes text for HTML.
 */
#include "control/template.h"

namespace havrel {

std::string fillTemplate(std::string_view text, const std::vector<std::string>& values) {
  std::string out;
  out.reserve(text.size() + 256);
  size_t i = 0;
  while (i < text.size()) {
    // A placeholder is exactly five bytes with a single digit from 1 to 9, so "{{10}}" and "{{0}}"
    // stay literal.
    if (i + 5 <= text.size() && text.compare(i, 2, "{{") == 0 &&
        text[i + 2] >= '1' && text[i + 2] <= '9' && text.compare(i + 3, 2, "}}") == 0) {
      size_t index = static_cast<size_t>(text[i + 2] - '1');
      // A digit beyond values.size() still consumes the placeholder and leaves nothing in its
      // place.
      if (index < values.size()) out += values[index];
      i += 5;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

std::string htmlEscape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace havrel
