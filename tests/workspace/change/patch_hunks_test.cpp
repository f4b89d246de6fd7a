/*
 * Tests applyPatchHunks, which takes file content and a JSON array of search/replace hunks. It
 * returns either the new content with a per-hunk report of index, matches and replacements, or an
 * error that names the first failing hunk by its zero-based index. Hunks run in order, each on the
 * output of the ones before it. The table pins the edge rules: one replacement unless all is
 * exactly true, counting without overlap, a missing replace deleting the text, a number searched
 * as its decimal text, and bytes compared without folding or encoding checks.
 */
#include "workspace/change/patch_hunks.h"

#include <gtest/gtest.h>

#include "support/json_text.h"

namespace havrel {
namespace {

using testing::parsed;

TEST(PatchHunks, AppliesInOrderAndReports) {
  struct Case {
    const char* name;
    std::string content;
    const char* hunks;
    std::string expected;
    const char* report;  // compact JSON of the applied-hunk report
  } cases[] = {
      {"first occurrence only", "a-a-a", R"([{"search":"a","replace":"b"}])", "b-a-a",
       R"([{"index":0,"matches":3,"replacements":1}])"},
      {"all replaces every occurrence", "a-a-a", R"([{"search":"a","replace":"b","all":true}])", "b-b-b",
       R"([{"index":0,"matches":3,"replacements":3}])"},
      {"occurrences do not overlap", "aaa", R"([{"search":"aa","replace":"X","all":true}])", "Xa",
       R"([{"index":0,"matches":1,"replacements":1}])"},
      {"all as a string counts as false", "a-a", R"([{"search":"a","replace":"b","all":"true"}])", "b-a",
       R"([{"index":0,"matches":2,"replacements":1}])"},
      {"all as the number 1 counts as false", "a-a", R"([{"search":"a","replace":"b","all":1}])", "b-a",
       R"([{"index":0,"matches":2,"replacements":1}])"},
      {"absent replace deletes", "keep drop keep", R"([{"search":" drop"}])", "keep keep",
       R"([{"index":0,"matches":1,"replacements":1}])"},
      {"second hunk finds text the first inserted", "one",
       R"([{"search":"one","replace":"two"},{"search":"tw","replace":"TW"}])", "TWo",
       R"([{"index":0,"matches":1,"replacements":1},{"index":1,"matches":1,"replacements":1}])"},
      {"number search is its decimal text", "v=42;", R"([{"search":42,"replace":7}])", "v=7;",
       R"([{"index":0,"matches":1,"replacements":1}])"},
      {"bytes compared exactly", "a\r\nb", R"([{"search":"\r\n","replace":"\n"}])", "a\nb",
       R"([{"index":0,"matches":1,"replacements":1}])"},
      {"replacement containing the search is not searched again", "x", R"([{"search":"x","replace":"xx","all":true}])",
       "xx", R"([{"index":0,"matches":1,"replacements":1}])"},
  };
  // matches counts every non-overlapping occurrence even when only one is replaced, so a-a-a
  // without all reports 3 matches and 1 replacement, while aaa with all finds aa only once.
  for (const auto& c : cases) {
    auto outcome = applyPatchHunks(c.content, parsed(c.hunks));
    ASSERT_TRUE(outcome.has_value()) << c.name << ": " << outcome.error().message;
    EXPECT_EQ(outcome->content, c.expected) << c.name;
    EXPECT_EQ(encodeJsonCompact(Json(outcome->applied)), c.report) << c.name;
  }
}

TEST(PatchHunks, BinaryContentStaysIntact) {
  // Both lengths include the literal's closing NUL, so the content holds zero bytes inside and at
  // its end. Swapping the 4-byte mark for 2 bytes takes the length from 12 to 10.
  std::string content("\x00\xff\xfe-mark-\x80\x00", 12);
  JsonMap hunk;
  hunk["search"] = Json("mark");
  hunk["replace"] = Json(std::string("\xc3\x28", 2));  // invalid UTF-8
  auto outcome = applyPatchHunks(content, Json(JsonArray{Json(hunk)}));
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->content, std::string("\x00\xff\xfe-\xc3\x28-\x80\x00", 10));
}

TEST(PatchHunks, FirstFailingHunkEndsTheCall) {
  struct Case {
    const char* hunks;
    const char* message;
  } cases[] = {
      {R"(["text"])", "hunk 0 must be an object"},
      {R"([{"search":"a"}, 5])", "hunk 1 must be an object"},
      {R"([{"search":"a"}, null])", "hunk 1 must be an object"},
      {R"([{"search":"a"}, true])", "hunk 1 must be an object"},
      {R"([{"search":"a"}, [{"search":"a"}]])", "hunk 1 must be an object"},
      {R"([{}])", "hunk 0 search is required"},
      {R"([{"search":""}])", "hunk 0 search is required"},
      {R"([{"search":null}])", "hunk 0 search is required"},
      {R"([{"search":["a"]}])", "hunk 0 search is required"},
      {R"([{"search":{"a":1}}])", "hunk 0 search is required"},
      {R"([{"search":"zzz"}])", "hunk 0 search text not found"},
      // The first hunk removes the only "b", so the second no longer finds it.
      {R"([{"search":"b","replace":""},{"search":"b"}])", "hunk 1 search text not found"},
      {R"([{"search":"A"}])", "hunk 0 search text not found"},  // case is not folded
  };
  // Each case runs against abc. A hunk that is not an object, a search that is empty, null or a
  // container, and a search that is not found each refuse the whole call with no content. Searches
  // are compared case-sensitively.
  for (const auto& c : cases) {
    auto outcome = applyPatchHunks("abc", parsed(c.hunks));
    ASSERT_FALSE(outcome.has_value()) << c.hunks;
    EXPECT_EQ(outcome.error().message, c.message) << c.hunks;
  }
}

}  // namespace
}  // namespace havrel
