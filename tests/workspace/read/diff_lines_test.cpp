/*
 * Table test for buildLineDiff. Each case compares the unified diff of two texts, after the fixed
 * "--- /p" and "+++ /p" header, against the expected hunk. Two equal inputs give only "No
 * changes.", with no header.
 */
#include <gtest/gtest.h>

#include "workspace/read/line_diff.h"

namespace havrel {
namespace {

TEST(LineDiff, WalkTable) {
  const std::string head = "--- /p\n+++ /p\n";
  struct Case {
    const char* name;
    std::string current;
    std::string next;
    int context;
    std::string expected;  // after the two path lines
  } cases[] = {
      {"worked example", "a\nb\nc\n", "a\nx\nc\n", 3, "@@ -1,3 +1,3 @@\n a\n-b\n+x\n c\n"},
      {"worked example without context", "a\nb\nc\n", "a\nx\nc\n", 0, "@@ -2,1 +2,1 @@\n-b\n+x\n"},
      {"new file", "", "x\n", 3, "@@ -1,0 +1,1 @@\n+x\n"},
      {"emptied file", "a\n", "", 3, "@@ -1,1 +1,0 @@\n-a\n"},
      {"line ends only", "a\r\nb\r\n", "a\nb\n", 3, "@@ -1,2 +1,2 @@\n a\n b\n"},
      {"line ends only without context", "a\r\nb\r\n", "a\nb\n", 0, "@@ -3,0 +3,0 @@\n"},
      {"final line feed only", "a\nb\nc", "a\nb\nc\n", 2, "@@ -2,2 +2,2 @@\n b\n c\n"},
      {"swapped lines", "a\nb\nc\nd\n", "b\na\nc\nd\n", 3, "@@ -1,4 +1,4 @@\n-a\n+b\n-b\n+a\n c\n d\n"},
      {"removals around a kept line", "A\nX\nB\nY\nB\n", "A\nB\n", 3, "@@ -1,5 +1,2 @@\n A\n-X\n B\n-Y\n-B\n"},
      {"equal line at the same step is kept", "a\nb\nc\n", "x\nb\ny\n", 3, "@@ -1,3 +1,3 @@\n-a\n+x\n b\n-c\n+y\n"},
      {"context cut at both ends", "1\n2\n3\n4\n5\n6\n7\n8\n9\n", "1\n2\n3\n4\nfive\n6\n7\n8\n9\n", 2,
       "@@ -3,5 +3,5 @@\n 3\n 4\n-5\n+five\n 6\n 7\n"},
      {"lines added at the end", "a\nb\n", "a\nb\nc\nd\n", 1, "@@ -2,1 +2,3 @@\n b\n+c\n+d\n"},
      {"lone carriage return stays in its line", "a\rb\n", "a\nb\n", 0, "@@ -1,1 +1,2 @@\n-a\rb\n+a\n+b\n"},
      {"empty lines differ in number", "\n\n", "\n", 3, "@@ -1,2 +1,0 @@\n-\n-\n"},
  };
  // Line ends are ignored when lines are compared: CRLF and LF lines show as context, and with
  // context 0 they leave an empty hunk "@@ -3,0 +3,0 @@" after the last line. A lone "\r" does not
  // split a line, so "a\rb" stays one line against two.
  for (const auto& c : cases) {
    EXPECT_EQ(buildLineDiff("/p", c.current, c.next, c.context), head + c.expected) << c.name;
  }
  // These texts are byte-for-byte equal. Text that differs only in its line ends still gets a
  // header and a hunk, as the table shows.
  EXPECT_EQ(buildLineDiff("/p", "same\r\n", "same\r\n", 3), "No changes.");
  EXPECT_EQ(buildLineDiff("/p", "", "", 0), "No changes.");
}

}  // namespace
}  // namespace havrel
