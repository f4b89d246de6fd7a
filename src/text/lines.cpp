#include "text/lines.h"

#include <algorithm>

namespace havrel {

std::vector<std::string_view> lineViews(std::string_view text) {
  std::vector<std::string_view> lines;
  if (hasNoLines(text)) return lines;
  for (size_t at = 0; at < text.size();) {
    TextLine line = lineAt(text, at);
    lines.push_back(line.text);
    at = line.next;
  }
  return lines;
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string_view> views = lineViews(text);
  return std::vector<std::string>(views.begin(), views.end());
}

int64_t countLines(std::string_view text) {
  // Every LF ends a line; a last line without one still counts.
  if (text.empty()) return 0;
  auto feeds = static_cast<int64_t>(std::count(text.begin(), text.end(), '\n'));
  return text.back() == '\n' ? feeds : feeds + 1;
}

}  // namespace havrel
