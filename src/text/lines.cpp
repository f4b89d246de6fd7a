#include "text/lines.h"

namespace havrel {

std::vector<std::string> splitLines(std::string_view text) {
  std::string normalized;
  normalized.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    normalized.push_back(text[i]);
  }
  if (!normalized.empty() && normalized.back() == '\n') normalized.pop_back();
  std::vector<std::string> lines;
  if (normalized.empty()) return lines;
  size_t start = 0;
  for (;;) {
    size_t nl = normalized.find('\n', start);
    if (nl == std::string::npos) {
      lines.emplace_back(normalized.substr(start));
      break;
    }
    lines.emplace_back(normalized.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

}  // namespace havrel
