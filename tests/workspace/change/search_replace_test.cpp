/*
 * Tests replaceSearchText and replacementOptions, which together turn a search text, a replacement
 * and the all, expectedReplacements and whitespaceTolerant options into edited content with match
 * and replacement counts, or into an error. replacementOptions checks the raw JSON options first.
 * replaceSearchText then tries an exact match and falls back to a whole-line match that ignores
 * blanks only when tolerance is on. On a miss it attaches the nearest similar region to the
 * error's details. The last test checks the same rules through applyPatchHunks, where errors gain
 * a hunk prefix but keep their details.
 */
#include "workspace/change/search_replace.h"

#include <gtest/gtest.h>

#include "support/json_text.h"
#include "workspace/change/patch_hunks.h"

namespace havrel {
namespace {

using testing::parsed;

// A key absent from the JSON is passed as a default Json. An options text that fails validation
// fails the test here and falls back to default options so the case can still run.
ReplacementOptions options(const char* json) {
  Json given = parsed(json);
  auto member = [&](const char* key) { return given.find(key) ? *given.find(key) : Json(); };
  auto read = replacementOptions(member("all"), member("expectedReplacements"), member("whitespaceTolerant"));
  EXPECT_TRUE(read.has_value()) << json;
  return read.value_or(ReplacementOptions{});
}

TEST(SearchReplace, CountsMatchesAndHonoursTheExpectedCount) {
  struct Case {
    const char* name;
    std::string content;
    const char* options;
    std::string after;  // empty: refused
    size_t matches;
    size_t replacements;
    const char* error;
  } cases[] = {
      {"one match", "a-b-c", "{}", "X-b-c", 1, 1, ""},
      {"two matches, the first replaced", "a-a-c", "{}", "X-a-c", 2, 1, ""},
      {"three matches, the first replaced", "a-a-a", "{}", "X-a-a", 3, 1, ""},
      {"one match, one expected", "a-b-c", R"({"expectedReplacements":1})", "X-b-c", 1, 1, ""},
      {"two matches, one expected", "a-a-c", R"({"expectedReplacements":1})", "", 0, 0,
       "expected 1 replacements, found 2"},
      {"three matches, three expected: all replaced", "a-a-a", R"({"expectedReplacements":3})", "X-X-X", 3, 3, ""},
      {"one match, two expected", "a-b-c", R"({"expectedReplacements":2})", "", 0, 0,
       "expected 2 replacements, found 1"},
      {"all with the right count", "a-a-a", R"({"all":true,"expectedReplacements":3})", "X-X-X", 3, 3, ""},
      {"all with a wrong count", "a-a-a", R"({"all":true,"expectedReplacements":2})", "", 0, 0,
       "expected 2 replacements, found 3"},
      {"all without a count", "a-a-a", R"({"all":true})", "X-X-X", 3, 3, ""},
      {"a whole double counts", "a-a", R"({"expectedReplacements":2.0})", "X-X", 2, 2, ""},
  };
  // Every case replaces a with X. Without options only the first match changes. An
  // expectedReplacements equal to the match count replaces all of them, so three a's with 3
  // expected give X-X-X, while any other count is refused with the count found.
  for (const auto& c : cases) {
    auto replaced = replaceSearchText(c.content, "a", "X", options(c.options));
    if (*c.error) {
      ASSERT_FALSE(replaced.has_value()) << c.name;
      EXPECT_EQ(replaced.error().message, c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(replaced.has_value()) << c.name << ": " << replaced.error().message;
    EXPECT_EQ(replaced->content, c.after) << c.name;
    EXPECT_EQ(replaced->matches, c.matches) << c.name;
    EXPECT_EQ(replaced->replacements, c.replacements) << c.name;
  }
}

TEST(SearchReplace, ExpectedCountMustBeAWholeNumberOfAtLeastOne) {
  // Zero, negatives, fractions, strings, booleans and containers are all refused; a whole double
  // such as 2.0 is accepted, as the table above shows.
  for (const char* given : {"0", "-1", "1.5", "\"2\"", "true", "[1]", "{}"}) {
    auto read = replacementOptions(Json(), parsed(given), Json());
    ASSERT_FALSE(read.has_value()) << given;
    EXPECT_EQ(read.error().message, "expectedReplacements must be a whole number of at least 1") << given;
  }
  // With all three options absent, expectedReplacements stays empty rather than being set to a
  // count.
  auto absent = replacementOptions(Json(), Json(), Json());
  ASSERT_TRUE(absent.has_value());
  EXPECT_FALSE(absent->expectedReplacements.has_value());
}

TEST(SearchReplace, WhitespaceTolerantMatchIsOptInUniqueAndKeepsLineEnds) {
  struct Case {
    const char* name;
    std::string content;
    std::string search;
    std::string replacement;
    bool tolerant;
    std::string after;  // empty: refused
    const char* error;
  } cases[] = {
      {"indentation differs, not tolerant", "if (x) {\n    call();\n}\n", "if (x) {\n  call();\n}", "done", false,
       "", "search text not found"},
      {"indentation differs, tolerant", "if (x) {\n    call();\n}\n", "if (x) {\n  call();\n}", "done", true,
       "done\n", ""},
      {"trailing blanks differ", "a  \nb\t\nc\n", "a\nb", "AB", true, "AB\nc\n", ""},
      {"search ending with a line end keeps the next line", "  a\n  b\nc\n", "a\nb\n", "X\n", true, "X\nc\n", ""},
      {"two regions are ambiguous", "  a\n  b\n--\n\ta\n\tb\n", "a\nb", "X", true, "",
       "search text matches 2 regions when white space is ignored"},
      {"an exact match wins over a tolerant one", "  a \nb\na\nb\n", "a\nb", "X", true, "  a \nb\nX\n", ""},
      {"CR LF file, LF search and replacement", "one\r\n  two\r\n  three\r\nfour\r\n", "two\nthree",
       "2\nthree", true, "one\r\n2\r\nthree\r\nfour\r\n", ""},
      {"CR LF search in an LF file", "x\n  y\n", "x\r\ny", "z", true, "z\n", ""},
      {"a part of a line is no tolerant match", "int  x = 1;\n", "x = 1;\nfoo", "y", true, "",
       "search text not found"},
  };
  // Tolerance applies only to whole lines. Leading and trailing blanks and CR LF against LF are
  // ignored, and an exact match is preferred. Two tolerant regions are refused. The replacement
  // takes the file's line ends, so 2\nthree becomes 2\r\nthree in a CR LF file.
  for (const auto& c : cases) {
    ReplacementOptions options;
    options.whitespaceTolerant = c.tolerant;
    auto replaced = replaceSearchText(c.content, c.search, c.replacement, options);
    if (*c.error) {
      ASSERT_FALSE(replaced.has_value()) << c.name;
      EXPECT_EQ(replaced.error().message, c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(replaced.has_value()) << c.name << ": " << replaced.error().message;
    EXPECT_EQ(replaced->content, c.after) << c.name;
    EXPECT_EQ(replaced->matches, 1u) << c.name;
  }
}

// The nearest region sits under the nearest key of the error's details map; an error without a
// details map gives null.
const Json* nearestOf(const Error& error) {
  return error.details && error.details->isMap() ? error.details->find("nearest") : nullptr;
}

TEST(SearchReplace, AMissReportsTheNearestRegion) {
  const std::string file =
      "#include <x>\n"
      "\n"
      "int main() {\n"
      "\tif (ready) {\n"
      "\t\tstart(engine);\n"
      "\t}\n"
      "}\n";
  struct Case {
    const char* name;
    std::string search;
    int line;  // 0: no nearest
    std::string text;
  } cases[] = {
      {"changed indentation", "  if (ready) {\n    start(engine);\n  }", 4, "\tif (ready) {\n\t\tstart(engine);\n\t}"},
      {"one word changed", "start(engines);", 5, "\t\tstart(engine);"},
      {"nothing alike", "completely unrelated words", 0, ""},
  };
  for (const auto& c : cases) {
    auto replaced = replaceSearchText(file, c.search, "x", ReplacementOptions{});
    ASSERT_FALSE(replaced.has_value()) << c.name;
    EXPECT_EQ(replaced.error().message, "search text not found") << c.name;
    const Json* nearest = nearestOf(replaced.error());
    if (c.line == 0) {
      EXPECT_EQ(nearest, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(nearest, nullptr) << c.name;
    EXPECT_EQ(*nearest->find("line"), Json(c.line)) << c.name;
    EXPECT_EQ(*nearest->find("text"), Json(c.text)) << c.name;
    double similarity = nearest->find("similarity")->asDouble();
    EXPECT_GT(similarity, 0.5) << c.name;
    EXPECT_LE(similarity, 1.0) << c.name;
  }
}

TEST(SearchReplace, HunkErrorsArePrefixedAndKeepTheNearestRegion) {
  struct Case {
    const char* hunks;
    const char* message;
    bool nearest;
  } cases[] = {
      {R"([{"search":"alpha","expectedReplacements":2}])", "hunk 0 expected 2 replacements, found 1", false},
      {R"([{"search":"beta"},{"search":"alpha","expectedReplacements":0}])",
       "hunk 1 expectedReplacements must be a whole number of at least 1", false},
      {R"([{"search":"alpha beta gamma dleta"}])", "hunk 0 search text not found", true},
  };
  for (const auto& c : cases) {
    // Errors from replaceSearchText gain a hunk-index prefix. Count and option errors carry no
    // nearest region; only a missed search does, here the one misspelling delta.
    auto outcome = applyPatchHunks("alpha beta gamma delta\n", parsed(c.hunks));
    ASSERT_FALSE(outcome.has_value()) << c.hunks;
    EXPECT_EQ(outcome.error().message, c.message) << c.hunks;
    EXPECT_EQ(nearestOf(outcome.error()) != nullptr, c.nearest) << c.hunks;
  }
  // b occurs as is in the second line, so the exact match wins: the two spaces and the CR LF
  // around it stay, and the inserted c\nd is not adapted to CR LF.
  auto tolerant = applyPatchHunks("a\r\n  b\r\n", parsed(R"([{"search":"b","replace":"c\nd","whitespaceTolerant":true}])"));
  ASSERT_TRUE(tolerant.has_value());
  EXPECT_EQ(tolerant->content, "a\r\n  c\nd\r\n");  // an exact match: bytes as given
}

}  // namespace
}  // namespace havrel
