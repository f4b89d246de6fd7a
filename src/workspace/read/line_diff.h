#pragma once
// One-hunk unified line diffs of two texts, made by a greedy linear walk (no
// longest-common-subsequence search).
#include <string>
#include <string_view>
#include <vector>

namespace havrel {

// "No changes." when the texts are byte-equal; otherwise "--- path",
// "+++ path", one "@@ -start,count +start,count @@" header and the hunk's
// kept (" "), removed ("-") and added ("+") lines, with up to context
// unchanged lines on either side of the changed region.
std::string buildLineDiff(std::string_view path, std::string_view current, std::string_view next, int context);

}  // namespace havrel
