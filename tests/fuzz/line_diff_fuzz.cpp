// Line diffs of two arbitrary texts. The hunk's kept and removed lines must
// be exactly the old text's lines in its range, the kept and added ones the
// new text's, and the header must count them. The same diff bounded to a
// size taken from the input must be its longest prefix of whole lines that
// fits.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "text/lines.h"
#include "workspace/read/line_diff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace havrel;
  if (size < 1) return 0;
  int context = static_cast<int>(data[0] % 8) - 1;
  auto f = fuzz::fields(data + 1, size - 1, 2);
  std::string diff = buildLineDiff("p", f[0], f[1], context);
  const size_t limit = size > 1 ? data[1] * 4u : 0;
  BoundedLineDiff bounded = buildBoundedLineDiff("p", f[0], f[1], context, limit);
  const bool fits = diff.size() <= limit;
  fuzz::check(bounded.truncated == !fits, "truncated exactly when the diff does not fit");
  fuzz::check(diff.compare(0, bounded.text.size(), bounded.text) == 0, "the bounded diff is a prefix");
  if (!fits) {
    size_t whole = diff.rfind('\n', limit == 0 ? std::string::npos : limit - 1);
    size_t expected = limit == 0 || whole == std::string::npos ? 0 : whole + 1;
    fuzz::check(bounded.text.size() == expected, "cut after the last whole line that fits");
  }
  if (f[0] == f[1]) {
    fuzz::check(diff == "No changes.", "equal texts");
    return 0;
  }
  // Hunk lines end with a line feed; a carriage return inside stays part of the line.
  std::vector<std::string_view> lines;
  fuzz::check(!diff.empty() && diff.back() == '\n', "the diff ends with a line feed");
  for (size_t start = 0; start < diff.size();) {
    size_t feed = diff.find('\n', start);
    lines.push_back(std::string_view(diff).substr(start, feed - start));
    start = feed + 1;
  }
  fuzz::check(lines.size() >= 3 && lines[0] == "--- p" && lines[1] == "+++ p", "file header");
  unsigned long oldStart = 0, oldCount = 0, newStart = 0, newCount = 0;
  std::string header(lines[2]);
  fuzz::check(std::sscanf(header.c_str(), "@@ -%lu,%lu +%lu,%lu @@", &oldStart, &oldCount, &newStart, &newCount) == 4,
              "hunk header");
  std::vector<std::string_view> oldSide, newSide;
  for (size_t i = 3; i < lines.size(); ++i) {
    std::string_view l = lines[i];
    fuzz::check(!l.empty(), "every hunk line has a mark");
    std::string_view body = l.substr(1);
    if (l[0] == ' ' || l[0] == '-') oldSide.push_back(body);
    if (l[0] == ' ' || l[0] == '+') newSide.push_back(body);
    fuzz::check(l[0] == ' ' || l[0] == '-' || l[0] == '+', "known mark");
  }
  auto oldLines = lineViews(f[0]);
  auto newLines = lineViews(f[1]);
  fuzz::check(oldSide.size() == oldCount && newSide.size() == newCount, "header counts the lines");
  fuzz::check(oldStart >= 1 && oldStart - 1 + oldCount <= oldLines.size(), "old range inside the text");
  fuzz::check(newStart >= 1 && newStart - 1 + newCount <= newLines.size(), "new range inside the text");
  for (size_t i = 0; i < oldCount; ++i) fuzz::check(oldSide[i] == oldLines[oldStart - 1 + i], "old lines in order");
  for (size_t i = 0; i < newCount; ++i) fuzz::check(newSide[i] == newLines[newStart - 1 + i], "new lines in order");
  return 0;
}
