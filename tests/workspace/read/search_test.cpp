/*
 * Covers the search side: the globMatches filter, unicodeLower lowering, and fsSearch in name and
 * content modes, with plain and regex queries. Fixed examples check argument handling, walk order,
 * ignore sets, previews and context. Two tests build random files from seeded std::mt19937
 * generators and compare fsSearch line numbers with line-by-line reference functions. Both sides
 * are cut to 200 results to match maxResults. lineNumbers pulls the "line" field from each result,
 * in order.
 */
#include "workspace/read/search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <filesystem>
#include <random>

#include "support/system_texts.h"
#include "support/temp_folder.h"
#include "text/lines.h"
#include "workspace/read/tool_call.h"
#include "workspace/read/unicode_lower.h"

namespace havrel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::callTool;
using testing::errorOf;
using testing::listAt;
using testing::number;
using testing::TempFolder;
using testing::text;
using testing::texts;
namespace fs = std::filesystem;

const std::string kKelvin = "\xE2\x84\xAA";          // KELVIN SIGN, lowers to "k"
const std::string kCapitalIDot = "\xC4\xB0";         // LATIN CAPITAL LETTER I WITH DOT ABOVE, lowers to "i"
const std::string kCapitalAUmlaut = "\xC3\x84";      // lowers to "\xC3\xA4"

std::vector<int64_t> lineNumbers(const JsonMap& result) {
  std::vector<int64_t> out;
  for (const auto& item : listAt(result, "results")) out.push_back(number(item, "line"));
  return out;
}

// The cases show how globs behave. An empty or blank glob passes everything, and comparisons
// ignore case. A leading "*." matches an ending, so "main.go.txt" fails "*.go". Any other glob is
// a plain substring in which "*" and "?" are literal characters: "test" is found in
// "my_test_file.c", and "*test*" only in "a*test*b". The Kelvin sign lowers to "k", so it matches
// ".kt".
TEST(GlobMatches, Rules) {
  struct {
    std::string name, glob;
    bool passes;
  } cases[] = {
      {"anything", "", true},         {"anything", " * ", true},      {"main.GO", "*.go", true},
      {"main.go", "*.GO", true},      {"main.go.txt", "*.go", false}, {"prod.env", ".env", true},
      {".env", ".ENV", true},         {"env", ".env", false},         {"my_test_file.c", "test", true},
      {"TEST.md", "test", true},      {"test.c", "*test*", false},    {"a*test*b", "*test*", true},
      {"abc", "***", false},          {"a?c", "a?c", true},           {"abc", "a?c", false},
      {"WAR" + kKelvin, "*.txt", false}, {"x." + kKelvin + "t", ".kt", true},
  };
  for (const auto& c : cases) EXPECT_EQ(globMatches(c.name, c.glob), c.passes) << c.name << " ~ " << c.glob;
}

TEST(UnicodeLower, SimpleMappingPerCodePoint) {
  EXPECT_EQ(unicodeLower("ABC" + kKelvin + kCapitalIDot + kCapitalAUmlaut), "abcki\xC3\xA4");
  EXPECT_EQ(unicodeLower("bad \xFF\xC3 bytes"), "bad \xFF\xC3 bytes");
  auto forms = nonAsciiLoweringToAscii();
  EXPECT_NE(std::find(forms.begin(), forms.end(), kKelvin), forms.end());
  EXPECT_NE(std::find(forms.begin(), forms.end(), kCapitalIDot), forms.end());
  for (const auto& form : forms) EXPECT_TRUE(isAscii(unicodeLower(form))) << form;
}

TEST(FsSearch, ArgumentsAndTheirEcho) {
  TempFolder dir;
  dir.write("a.txt", "x");
  // The blank query is reported even though the path is missing, so the query is checked before
  // the path.
  EXPECT_EQ(errorOf(fsSearch, {{"path", dir.file("missing")}, {"query", "   "}}), "query is required");
  EXPECT_THAT(errorOf(fsSearch, {{"path", dir.file("missing")}, {"query", "x"}}),
              HasSubstr(testing::notFoundText(dir.file("missing"))));

  // An invalid regex keeps its cause, and the message is "invalid regex query: " followed by the
  // cause's message.
  ToolResult bad = fsSearch({{"path", dir.path()}, {"query", "("}, {"regex", true}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_THAT(bad.error().message, ::testing::StartsWith("invalid regex query: "));
  ASSERT_NE(bad.error().cause, nullptr);
  EXPECT_EQ(bad.error().message, "invalid regex query: " + bad.error().cause->message);

  // The query is echoed untrimmed. The mode "Content" is echoed as "name", so mode text is
  // case-sensitive. maxFileBytes 1 is raised to 1024, and the ignore text is trimmed with its
  // empty pieces dropped.
  JsonMap echo = callTool(fsSearch, {{"path", dir.path()},
                                     {"query", " A.TXT "},
                                     {"mode", "Content"},
                                     {"ignore", " x ,, y"},
                                     {"maxFileBytes", 1}});
  EXPECT_EQ(text(echo, "query"), " A.TXT ");
  EXPECT_EQ(text(echo, "mode"), "name");
  EXPECT_EQ(text(echo, "path"), dir.path());
  EXPECT_EQ(number(echo, "maxFileBytes"), 1024);
  EXPECT_FALSE(echo.at("regex").asBool());
  EXPECT_FALSE(echo.at("caseSensitive").asBool());
  EXPECT_EQ(Json(listAt(echo, "ignore")), Json(JsonArray{"x", "y"}));
  EXPECT_EQ(number(echo, "total"), 0);  // the spaces are part of the query
}

TEST(FsSearch, NameModeWalkOrderIgnoreSetsAndGlob) {
  TempFolder dir;
  dir.write("src/src.c", "");
  dir.write("src/other.h", "");
  dir.write("node_modules/src.js", "");
  dir.write("lib/node_modules", "a file named like an ignored folder");
  dir.write("SRC.md", "");
  // Name matching ignores case, and results follow the walk order. The default ignore set hides
  // "node_modules", and its "src.js" with it, while "other.h" does not contain "src".
  JsonMap found = callTool(fsSearch, {{"path", dir.path()}, {"query", "src"}});
  EXPECT_THAT(texts(listAt(found, "results"), "path"),
              ElementsAre(dir.file("SRC.md"), dir.file("src"), dir.file("src/src.c")));
  EXPECT_THAT(texts(listAt(found, "results"), "type"), ElementsAre("file", "directory", "file"));

  // With "," the ignore set is empty, so the folder "node_modules" matches "node". The file
  // "lib/node_modules" matches as well and sorts first.
  JsonMap modules = callTool(fsSearch, {{"path", dir.path()}, {"query", "node"}, {"ignore", ","}});
  EXPECT_THAT(texts(listAt(modules, "results"), "path"),
              ElementsAre(dir.file("lib/node_modules"), dir.file("node_modules")));

  // The glob filters files only, never folders.
  JsonMap headers = callTool(fsSearch, {{"path", dir.path()}, {"query", "r"}, {"glob", "*.H"}});
  EXPECT_THAT(texts(listAt(headers, "results"), "path"), ElementsAre(dir.file("src"), dir.file("src/other.h")));

  // maxResults 2 stops the search after two of the three name matches.
  JsonMap capped = callTool(fsSearch, {{"path", dir.path()}, {"query", "src"}, {"maxResults", 2}});
  EXPECT_EQ(number(capped, "total"), 2);
}

// When path is a file, the search runs in its parent folder with the file's name as the glob.
// Since such globs match as substrings, "config.json.bak" and "sub/old-config.json" also pass, but
// "other.json" does not. The echoed path is the folder.
TEST(FsSearch, FilePathSearchesItsFolderWithItsNameAsGlob) {
  TempFolder dir;
  std::string config = dir.write("config.json", "\"port\": 1\n");
  dir.write("config.json.bak", "\"port\": 2\n");
  dir.write("sub/old-config.json", "\"port\": 3\n");
  dir.write("other.json", "\"port\": 4\n");
  JsonMap found = callTool(fsSearch, {{"path", config}, {"query", "port"}, {"mode", "content"}});
  EXPECT_EQ(text(found, "path"), dir.path());
  EXPECT_THAT(texts(listAt(found, "results"), "path"),
              ElementsAre(config, dir.file("config.json.bak"), dir.file("sub/old-config.json")));
  // An explicit glob wins over the file's name.
  JsonMap all = callTool(fsSearch, {{"path", config}, {"query", "port"}, {"mode", "content"}, {"glob", "*.json"}});
  EXPECT_EQ(number(all, "total"), 3);
}

// The uppercase query matches by default. Previews drop the CRLF ending and are cut to 240 bytes.
// contextLines 1 adds the line before and the line after, each flagged with whether it matches.
TEST(FsSearch, ContentPreviewsContextAndCaps) {
  TempFolder dir;
  std::string longLine = "needle" + std::string(294, 'x');
  std::string file = dir.write("a.txt", "one\r\ntwo needle\r\n" + longLine + "\r\nfour\r\n");
  JsonMap found = callTool(fsSearch, {{"path", dir.path()}, {"query", "NEEDLE"}, {"mode", "content"}, {"contextLines", 1}});
  const JsonArray& results = listAt(found, "results");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(text(results[0], "type"), "match");
  EXPECT_EQ(text(results[0], "path"), file);
  EXPECT_EQ(number(results[0], "line"), 2);
  EXPECT_EQ(text(results[0], "preview"), "two needle");
  EXPECT_EQ(text(results[1], "preview"), longLine.substr(0, 240));
  const JsonArray& context = results[0].find("context")->asArray();
  EXPECT_THAT(texts(context, "text"), ElementsAre("one", "two needle", longLine));
  EXPECT_EQ(number(context[0], "line"), 1);
  EXPECT_TRUE(context[1].find("match")->asBool());
  EXPECT_FALSE(context[2].find("match")->asBool());
  // The context of the last match stops at the file's end (no empty line after the final LF).
  const JsonArray& lastContext = results[1].find("context")->asArray();
  EXPECT_THAT(texts(lastContext, "text"), ElementsAre("two needle", longLine, "four"));

  JsonMap one = callTool(fsSearch, {{"path", dir.path()}, {"query", "needle"}, {"mode", "content"}, {"maxResults", 1}});
  EXPECT_THAT(lineNumbers(one), ElementsAre(2));
  EXPECT_EQ(results[0].find("context") != nullptr, true);
  EXPECT_EQ(listAt(one, "results")[0].find("context"), nullptr);

  // With caseSensitive true, "NEEDLE" no longer matches "needle".
  JsonMap sensitive =
      callTool(fsSearch, {{"path", dir.path()}, {"query", "NEEDLE"}, {"mode", "content"}, {"caseSensitive", true}});
  EXPECT_EQ(number(sensitive, "total"), 0);
}

TEST(FsSearch, RegexModes) {
  TempFolder dir;
  dir.write("a.go", "func Handler() {}\nfunc handler() {}\nx\r\n");
  struct {
    std::string query;
    bool caseSensitive;
    std::vector<int64_t> lines;
  } cases[] = {
      {"^func h", false, {1, 2}}, {"^func h", true, {2}}, {R"(\(\) \{\}$)", true, {1, 2}},
      {"^x$", true, {3}},         {"x*", true, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    JsonMap found = callTool(fsSearch, {{"path", dir.path()},
                                        {"query", c.query},
                                        {"mode", "content"},
                                        {"regex", true},
                                        {"caseSensitive", c.caseSensitive}});
    EXPECT_EQ(lineNumbers(found), c.lines) << c.query;
  }
}

// The reference definition: split the text into lines, lower-case each
// line and the query code point by code point, test for a substring.
std::vector<int64_t> referenceMatches(const std::string& content, const std::string& query) {
  std::vector<int64_t> out;
  std::string lowered = unicodeLower(query);
  auto lines = splitLines(content);
  // splitLines numbers lines from 1, and a line counts when its lowered form contains the lowered
  // query.
  for (size_t i = 0; i < lines.size(); ++i)
    if (unicodeLower(lines[i]).find(lowered) != std::string::npos) out.push_back(static_cast<int64_t>(i) + 1);
  return out;
}

TEST(FsSearch, CaseInsensitiveContentEqualsTheDefinition) {
  // Random files over an alphabet full of traps: characters that lower to
  // ASCII, characters that change length, CR, LF, invalid bytes. Large
  // enough to span several lowering chunks.
  const std::vector<std::string> alphabet = {"a", "K", "k", "i", "I", "x", " ", "\n", "\r\n", "\r", kKelvin,
                                             kCapitalIDot, kCapitalAUmlaut, "\xC3\xA4", "\xFF", "\xE2\x84"};
  const std::vector<std::string> queries = {"k", "ki", "ak", "i k", "\xC3\xA4k", kKelvin + "I", "k\r", "\xFF",
                                            "x\nx", "aaaa"};
  // The fixed seed makes every round repeatable. Rounds 0 to 2 build about 200 bytes and rounds 3
  // to 5 about 700,000. maxFileBytes 5,242,880 lets the largest file, about 1.3 MB in round 4, be
  // searched.
  std::mt19937 random(7);
  TempFolder dir;
  for (int round = 0; round < 6; ++round) {
    std::string content;
    size_t target = round < 3 ? 200 : 700000;
    while (content.size() < target) content += alphabet[random() % alphabet.size()];
    if (round == 4) content = std::string(600000, 'x') + content;  // a pure ASCII chunk first
    std::string file = dir.write("f.txt", content);
    for (const auto& query : queries) {
      std::vector<int64_t> expected = referenceMatches(content, query);
      // Both sides are cut to 200 matches, which is the maxResults passed below.
      if (expected.size() > 200) expected.resize(200);
      JsonMap found = callTool(fsSearch, {{"path", file},
                                          {"query", query},
                                          {"mode", "content"},
                                          {"maxResults", 200},
                                          {"maxFileBytes", 5242880}});
      EXPECT_EQ(lineNumbers(found), expected) << "round " << round << " query " << query;
    }
  }
}

// The reference for expressions: each line tried on its own.
std::vector<int64_t> referenceRegexMatches(const std::string& content, const std::string& query, bool caseSensitive) {
  // The "(?i)" prefix makes the reference case-insensitive. PartialMatch runs on each split line
  // alone, so "^", "$", "\A" and "\z" all refer to that line.
  re2::RE2 pattern(caseSensitive ? query : "(?i)" + query);
  std::vector<int64_t> out;
  auto lines = splitLines(content);
  for (size_t i = 0; i < lines.size(); ++i)
    if (re2::RE2::PartialMatch(lines[i], pattern)) out.push_back(static_cast<int64_t>(i) + 1);
  return out;
}

TEST(FsSearch, RegexContentEqualsLineByLine) {
  // Expressions whose whole-file form behaves differently at line ends
  // (anchors, stretches across lines, empty matches, text ends, flags),
  // over random files with and without CR.
  const std::vector<std::string> queries = {
      "^a",     "a$",          "^$",      "^",       "k$|^x", "x*",     R"(\bk)",  R"(k\B)",     "a[^x]*b", R"(a\s*k)",
      "(?s)a.b", R"(\Aa)",     R"(a\z)",  "(?-m)^k", "(?i)K", "a\nk", R"(\x{212A})", "[[:^alpha:]]$", "b{3}"};
  const std::vector<std::string> withCR = {"a", "b", "k", "x", " ", "\n", "\n", "\r\n", "\r", kKelvin, "\xFF"};
  const std::vector<std::string> withoutCR = {"a", "b", "k", "x", " ", "\n", "\n", "\n\n", kKelvin, "\xE2\x84"};
  std::mt19937 random(11);
  TempFolder dir;
  for (int round = 0; round < 8; ++round) {
    // Odd rounds draw from the alphabet with CR, and even rounds from the one without it, which
    // holds the incomplete "\xE2\x84". Rounds 6 and 7 reach 300,000 bytes. Round 2 gains a final
    // line feed, which must not add an empty line.
    const auto& alphabet = round % 2 ? withCR : withoutCR;
    std::string content;
    size_t target = round < 6 ? 60 : 300000;
    while (content.size() < target) content += alphabet[random() % alphabet.size()];
    if (round == 2) content += "\n";
    std::string file = dir.write("f.txt", content);
    for (const auto& query : queries) {
      for (bool caseSensitive : {false, true}) {
        std::vector<int64_t> expected = referenceRegexMatches(content, query, caseSensitive);
        if (expected.size() > 200) expected.resize(200);
        JsonMap found = callTool(fsSearch, {{"path", file},
                                            {"query", query},
                                            {"mode", "content"},
                                            {"regex", true},
                                            {"caseSensitive", caseSensitive},
                                            {"maxResults", 200},
                                            {"maxFileBytes", 5242880}});
        EXPECT_EQ(lineNumbers(found), expected) << "round " << round << " query " << query;
      }
    }
  }
}

TEST(FsSearch, UnicodeCaseFolding) {
  TempFolder dir;
  dir.write("a.txt", "WAR" + kKelvin + "\nplain k\n" + kCapitalAUmlaut + "BC\n");
  JsonMap k = callTool(fsSearch, {{"path", dir.path()}, {"query", "rk"}, {"mode", "content"}});
  EXPECT_THAT(lineNumbers(k), ElementsAre(1));
  JsonMap kelvinQuery = callTool(fsSearch, {{"path", dir.path()}, {"query", kKelvin}, {"mode", "content"}});
  EXPECT_THAT(lineNumbers(kelvinQuery), ElementsAre(1, 2));
  JsonMap umlaut = callTool(fsSearch, {{"path", dir.path()}, {"query", "\xC3\xA4" "bc"}, {"mode", "content"}});
  EXPECT_THAT(lineNumbers(umlaut), ElementsAre(3));
  JsonMap name = callTool(fsSearch, {{"path", dir.path()}, {"query", "A.TXT"}});
  EXPECT_EQ(number(name, "total"), 1);
}

// Awkward entries only POSIX systems have (a name that is not UTF-8, a pipe,
// a link back to the folder) are in search_posix_test.cpp.
TEST(FsSearch, SizeLimitsAndAwkwardFiles) {
  TempFolder dir;
  // "big.txt" is over 2 MiB and is skipped at the default maxFileBytes. "empty.txt" has nothing to
  // match. "binary.bin" is still searched despite its NUL bytes.
  dir.write("big.txt", std::string(2 * 1048576, 'x') + "needle\n");
  dir.write("empty.txt", "");
  dir.write("binary.bin", std::string("\0needle\0", 8));

  JsonMap found = callTool(fsSearch, {{"path", dir.path()}, {"query", "needle"}, {"mode", "content"}});
  EXPECT_THAT(texts(listAt(found, "results"), "path"), ElementsAre(dir.file("binary.bin")));
  // With maxFileBytes at 5 MiB and glob "big", the large file is searched. Its preview is the
  // first 240 bytes of the matching line, all "x".
  JsonMap large = callTool(fsSearch, {{"path", dir.path()},
                                      {"query", "needle"},
                                      {"mode", "content"},
                                      {"glob", "big"},
                                      {"maxFileBytes", 5242880}});
  ASSERT_EQ(number(large, "total"), 1);
  EXPECT_EQ(text(listAt(large, "results")[0], "preview"), std::string(240, 'x'));
}

}  // namespace
}  // namespace havrel
