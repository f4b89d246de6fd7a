#pragma once
// One-hunk unified line diffs of two texts, made by a greedy linear walk (no
// longest-common-subsequence search).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace havrel {

// "No changes." when the texts are byte-equal; otherwise "--- path",
// "+++ path", one "@@ -start,count +start,count @@" header and the hunk's
// kept (" "), removed ("-") and added ("+") lines, with up to context
// unchanged lines on either side of the changed region.
std::string buildLineDiff(std::string_view path, std::string_view current, std::string_view next, int context);

// The diff answers give at most this much diff text.
inline constexpr size_t kDiffTextLimit = 4 * 1024 * 1024;

struct BoundedLineDiff {
  std::string text;
  bool truncated = false;  // lines were left out to stay within the limit
};

// The same diff, stopped before the first line that would take it past
// maxBytes: the text holds whole lines only (so never part of a character),
// and the lines past the limit are not even built.
BoundedLineDiff buildBoundedLineDiff(std::string_view path, std::string_view current, std::string_view next,
                                     int context, size_t maxBytes);

}  // namespace havrel
