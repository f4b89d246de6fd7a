/*
 * Pins down the line splitting that the text helpers share. A line ends at "\n" or "\r\n", a lone
 * "\r" stays inside its line, and a final line end adds no empty line after it. Line views must
 * point into the original text, and walking it with lineAt must count as many lines as countLines
 * reports.
 */
#include "text/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace havrel {
namespace {

TEST(Lines, SplitLines) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"\n", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"\n\n", {"", ""}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb", {"a\rb"}},
      {"x\r\n\r\n", {"x", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitLines(c.text), c.lines) << c.text;
}

// The views a diff compares are the same lines, in place.
TEST(Lines, LineViewsAreTheSplitLines) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"\n", {}},
      {"\r\n", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"\n\n", {"", ""}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r", {"a\r"}},
      {"a\r\r\n", {"a\r"}},
      {"\r\n\n", {"", ""}},
      {"a\rb", {"a\rb"}},
      {"x\n\r\ny", {"x", "", "y"}},
      {"\r", {"\r"}},
      {"\r\r", {"\r\r"}},
      {"a\n\r", {"a", "\r"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string_view> views = lineViews(c.text);
    EXPECT_EQ(Lines(views.begin(), views.end()), c.lines) << '"' << c.text << '"';
    for (std::string_view view : views)
      EXPECT_TRUE(view.data() >= c.text.data() && view.data() + view.size() <= c.text.data() + c.text.size());
    EXPECT_EQ(splitLines(c.text), c.lines) << '"' << c.text << '"';
  }
}

// A reader numbering a file's lines walks them with lineAt; a text that is only
// a line end holds one empty line there.
TEST(Lines, WalkAndCountAgree) {
  for (std::string text : {"", "\n", "\r\n", "a", "a\n", "a\n\n", "a\r\nb", "a\rb\n", "\n\r\n\n"}) {
    int64_t walked = 0;
    // next is where the following line starts; for "a\r\nb" that is 3, then 4, so two lines are
    // walked.
    for (size_t at = 0; at < text.size(); at = lineAt(text, at).next) ++walked;
    EXPECT_EQ(countLines(text), walked) << '"' << text << '"';
  }
  // A lone "\n" walks once, so it counts as one line, though hasNoLines holds and splitLines gives
  // none.
  EXPECT_EQ(countLines("\n"), 1);
  EXPECT_TRUE(hasNoLines("\n"));
  EXPECT_EQ(lineAt("a\r\nb", 0).text, "a");
  // Offset 5 is the "\n"; the "\r" just before it belongs to the line end and is dropped, while
  // the two lone "\r" stay.
  EXPECT_EQ(lineUpTo("x\r\ry\r\n", 0, 5), "x\r\ry");
  EXPECT_EQ(lineUpTo("ab\n", 2, 2), "");
}

}  // namespace
}  // namespace havrel
