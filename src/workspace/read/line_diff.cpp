#include "workspace/read/line_diff.h"

#include <algorithm>

#include "text/lines.h"

namespace havrel {

std::string buildLineDiff(std::string_view path, std::string_view current, std::string_view next, int context) {
  if (current == next) return "No changes.";
  const std::vector<std::string_view> oldLines = lineViews(current);
  const std::vector<std::string_view> newLines = lineViews(next);
  const size_t m = oldLines.size();
  const size_t n = newLines.size();
  const size_t k = static_cast<size_t>(std::max(context, 0));

  size_t prefix = 0;
  while (prefix < m && prefix < n && oldLines[prefix] == newLines[prefix]) ++prefix;
  size_t suffix = 0;
  while (prefix + suffix < m && prefix + suffix < n && oldLines[m - 1 - suffix] == newLines[n - 1 - suffix]) ++suffix;

  const size_t start = prefix > k ? prefix - k : 0;
  const size_t oldChangeEnd = m - suffix;
  const size_t newChangeEnd = n - suffix;
  const size_t oldEnd = std::min(oldChangeEnd + k, m);
  const size_t newEnd = std::min(newChangeEnd + k, n);

  std::string out;
  out.append("--- ").append(path).append("\n");
  out.append("+++ ").append(path).append("\n");
  out.append("@@ -" + std::to_string(start + 1) + "," + std::to_string(oldEnd - start) + " +" +
             std::to_string(start + 1) + "," + std::to_string(newEnd - start) + " @@\n");
  auto write = [&out](char mark, std::string_view line) {
    out.push_back(mark);
    out.append(line);
    out.push_back('\n');
  };

  size_t i = start;
  size_t j = start;
  while (i < oldEnd || j < newEnd) {
    const size_t stepI = i;
    const size_t stepJ = j;
    if (i < oldEnd && j < newEnd && oldLines[i] == newLines[j]) {
      write(' ', oldLines[i++]);
      ++j;
      continue;
    }
    if (i < oldChangeEnd) write('-', oldLines[i++]);
    if (j < newChangeEnd) write('+', newLines[j++]);
    if (i < oldChangeEnd || j < newChangeEnd) continue;
    while (i < oldEnd && j < newEnd && oldLines[i] == newLines[j]) {
      write(' ', oldLines[i++]);
      ++j;
    }
    if (i == stepI && j == stepJ) {
      if (i < oldEnd) write('-', oldLines[i++]);
      if (j < newEnd) write('+', newLines[j++]);
    }
  }
  return out;
}

}  // namespace havrel
