/*
 * Renders the change between two texts as one unified hunk. Equal leading and trailing lines are
 * trimmed off, and the changed middle is widened by up to context lines on each side. The rest is
 * walked in step, pairing removed and added lines. Output goes through LineSink, so a byte limit
 * cuts it at the first whole line that would not fit and marks it truncated.
 */
#include "workspace/read/line_diff.h"

#include <algorithm>

#include "text/lines.h"

namespace havrel {
namespace {

// Appends whole lines until one would not fit; from then on it takes nothing.
class LineSink {
 public:
  explicit LineSink(size_t maxBytes) : maxBytes_(maxBytes) {}

  // head, then text, then a line feed.
  void line(std::string_view head, std::string_view text) {
    if (full_) return;
    // out_ never grows past maxBytes_, so this subtraction cannot wrap; with npos the room is
    // practically unbounded.
    if (head.size() + text.size() + 1 > maxBytes_ - out_.size()) {
      full_ = true;
      return;
    }
    out_.append(head).append(text).push_back('\n');
  }
  bool full() const { return full_; }
  BoundedLineDiff take() { return BoundedLineDiff{std::move(out_), full_}; }

 private:
  size_t maxBytes_;
  std::string out_;
  bool full_ = false;
};

}  // namespace

std::string buildLineDiff(std::string_view path, std::string_view current, std::string_view next, int context) {
  return buildBoundedLineDiff(path, current, next, context, std::string::npos).text;
}

BoundedLineDiff buildBoundedLineDiff(std::string_view path, std::string_view current, std::string_view next,
                                     int context, size_t maxBytes) {
  if (current == next) {
    constexpr std::string_view kSame = "No changes.";
    // A limit below the 11 bytes of the message yields empty text marked truncated.
    if (kSame.size() > maxBytes) return BoundedLineDiff{"", true};
    return BoundedLineDiff{std::string(kSame), false};
  }
  const std::vector<std::string_view> oldLines = lineViews(current);
  const std::vector<std::string_view> newLines = lineViews(next);
  const size_t m = oldLines.size();
  const size_t n = newLines.size();
  const size_t k = static_cast<size_t>(std::max(context, 0));

  size_t prefix = 0;
  while (prefix < m && prefix < n && oldLines[prefix] == newLines[prefix]) ++prefix;
  size_t suffix = 0;
  while (prefix + suffix < m && prefix + suffix < n && oldLines[m - 1 - suffix] == newLines[n - 1 - suffix]) ++suffix;

  // Both sides share the prefix, so the hunk starts at the same line in each.
  const size_t start = prefix > k ? prefix - k : 0;
  const size_t oldChangeEnd = m - suffix;
  const size_t newChangeEnd = n - suffix;
  // In that example with context 3, oldEnd is 3 and newEnd is 2, so the header reads "@@ -1,3 +1,2
  // @@".
  const size_t oldEnd = std::min(oldChangeEnd + k, m);
  const size_t newEnd = std::min(newChangeEnd + k, n);

  LineSink out(maxBytes);
  out.line("--- ", path);
  out.line("+++ ", path);
  out.line("", "@@ -" + std::to_string(start + 1) + "," + std::to_string(oldEnd - start) + " +" +
                   std::to_string(start + 1) + "," + std::to_string(newEnd - start) + " @@");
  auto write = [&out](char mark, std::string_view line) { out.line(std::string_view(&mark, 1), line); };

  size_t i = start;
  size_t j = start;
  while ((i < oldEnd || j < newEnd) && !out.full()) {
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
    // If neither index moved, one line from each side is written so the loop always advances.
    if (i == stepI && j == stepJ) {
      if (i < oldEnd) write('-', oldLines[i++]);
      if (j < newEnd) write('+', newLines[j++]);
    }
  }
  return out.take();
}

}  // namespace havrel
