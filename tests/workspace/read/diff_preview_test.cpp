/*
 * Tests the read-only preview of file changes. previewFileChange computes the text that write or
 * edit arguments would produce: content wins over hunks, and hunks win over search/replace. fsDiff
 * turns that text into a result with a unified diff from buildLineDiff, the byte counts before and
 * after, and a changed flag. fsDiffMany does the same for up to 12 files: it fails as a whole with
 * a "file N: " message that keeps the single-file error as its cause, and it joins the diffs with
 * a blank line. Binary text, before or after the change, is refused. Diff text is cut at a line
 * boundary to kDiffTextLimit, with one budget shared by all the files. No file is ever written.
 */
#include "workspace/read/diff_preview.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/json_text.h"
#include "support/system_texts.h"
#include "support/temp_folder.h"
#include "workspace/read/change_preview.h"
#include "workspace/read/line_diff.h"

namespace havrel {
namespace {

using testing::TempFolder;

using testing::parsed;

// Arguments from JSON text with "$" standing for the temporary folder (as
// JSON text: a Windows path's backslashes are escaped).
JsonMap argsOf(const TempFolder& folder, std::string text) {
  // Encoding the folder path as a JSON string and stripping its quotes leaves the backslashes
  // escaped, so the path can be pasted into JSON text.
  std::string quoted = encodeJsonCompact(Json(folder.path()));
  std::string escaped = quoted.substr(1, quoted.size() - 2);
  // The search resumes after the inserted path, so a "$" inside the path is not replaced again.
  // With the folder /tmp/x, "$/f.txt" becomes "/tmp/x/f.txt".
  for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + escaped.size()))
    text.replace(at, 1, escaped);
  return parsed(text).asMap();
}

TEST(DiffPreview, WouldBeTextOfEachForm) {
  TempFolder work;
  work.write("f.txt", "one two one\n");
  struct Case {
    const char* name;
    const char* args;
    std::string next;
  } cases[] = {
      {"content", R"({"path": "$/f.txt", "content": "new\n"})", "new\n"},
      {"content of null is empty text", R"({"path": "$/f.txt", "content": null})", ""},
      {"content of a number", R"({"path": "$/f.txt", "content": 12.5})", "12.5"},
      {"content wins over hunks", R"({"path": "$/f.txt", "content": "c", "hunks": [{"search": "one"}]})", "c"},
      {"hunks", R"({"path": "$/f.txt", "hunks": [{"search": "one", "replace": "1"}]})", "1 two one\n"},
      {"hunks with all", R"({"path": "$/f.txt", "hunks": [{"search": "one", "replace": "1", "all": true}]})",
       "1 two 1\n"},
      {"hunks win over search", R"({"path": "$/f.txt", "hunks": [{"search": "two"}], "search": "one"})", "one  one\n"},
      {"empty hunks fall through to search", R"({"path": "$/f.txt", "hunks": [], "search": "one", "replace": "1"})",
       "1 two one\n"},
      {"search replaces the first occurrence", R"({"path": "$/f.txt", "search": "one", "replace": "1"})",
       "1 two one\n"},
      {"absent replace deletes", R"({"path": "$/f.txt", "search": "one "})", "two one\n"},
      // What fs.edit would write with the same arguments.
      {"search with expectedReplacements replaces them all",
       R"({"path": "$/f.txt", "search": "one", "replace": "1", "expectedReplacements": 2})", "1 two 1\n"},
      {"search tolerant of white space at line ends",
       R"({"path": "$/f.txt", "search": "one two one \t\r\n", "replace": "done\n", "whitespaceTolerant": true})",
       "done\n"},
      {"missing file with content", R"({"path": "$/missing/x.txt", "content": "x"})", "x"},
  };
  for (const auto& c : cases) {
    auto preview = previewFileChange(argsOf(work, c.args));
    ASSERT_TRUE(preview.has_value()) << c.name << ": " << preview.error().message;
    EXPECT_EQ(preview->next, c.next) << c.name;
  }
  // The previews wrote nothing: the missing folder was not created, and f.txt is unchanged.
  EXPECT_FALSE(std::filesystem::exists(work.file("missing")));
  EXPECT_EQ(work.read("f.txt"), "one two one\n");
}

TEST(DiffPreview, Refusals) {
  TempFolder work;
  work.write("f.txt", "abc");
  std::string notFound = testing::notFoundText(work.file("missing.txt"));
  struct Case {
    const char* args;
    std::string message;  // whole text, or for file-system errors its end
  } cases[] = {
      {R"({"path": " "})", "path is required"},
      {R"({"path": "$/f.txt"})", "content, hunks, or search/replace is required"},
      {R"({"path": "$/f.txt", "search": ""})", "content, hunks, or search/replace is required"},
      {R"({"path": "$/f.txt", "search": "zz"})", "search text not found"},
      {R"({"path": "$/f.txt", "search": "a", "expectedReplacements": 3})", "expected 3 replacements, found 1"},
      {R"({"path": "$/f.txt", "search": "a", "expectedReplacements": 0})",
       "expectedReplacements must be a whole number of at least 1"},
      {R"({"path": "$/f.txt", "hunks": [1]})", "hunk 0 must be an object"},
      {R"({"path": "$/f.txt", "hunks": [{"search": ""}]})", "hunk 0 search is required"},
      {R"({"path": "$/f.txt", "hunks": [{"search": "a"}, {"search": "zz"}]})", "hunk 1 search text not found"},
      {R"({"path": "$/missing.txt", "search": "a"})", notFound},
      {R"({"path": "$/missing.txt", "hunks": [{"search": "a"}]})", notFound},
  };
  // Messages are matched by their end, so the file-system text for a missing file may carry a
  // prefix. An empty search counts as absent. "abc" holds one "a", so expecting 3 is refused with
  // the count found. Hunk numbers are zero-based.
  for (const auto& c : cases) {
    auto result = fsDiff(argsOf(work, c.args));
    ASSERT_FALSE(result.has_value()) << c.args;
    EXPECT_TRUE(result.error().message.ends_with(c.message)) << c.args << ": " << result.error().message;
  }
}

TEST(DiffPreview, SingleFileResult) {
  TempFolder work;
  std::string path = work.write("f.txt", "a\nb\nc\n");
  auto same = fsDiff(argsOf(work, R"({"path": "$/f.txt", "content": "a\nb\nc\n"})"));
  ASSERT_TRUE(same.has_value());
  // Identical content gives changed false and the plain "No changes.".
  EXPECT_EQ(same->at("changed"), Json(false));
  EXPECT_EQ(same->at("diff"), Json("No changes."));

  struct Case {
    int64_t contextLines;
    const char* header;
  } cases[] = {{20, "@@ -1,3 +1,3 @@"}, {-1, "@@ -2,1 +2,1 @@"}, {1, "@@ -1,3 +1,3 @@"}};
  // The file has only one line on each side of "b", so context 20 and context 1 both give the
  // whole three-line hunk. Context -1 gives the same hunk as no context, "@@ -2,1 +2,1 @@".
  for (const auto& c : cases) {
    JsonMap args = argsOf(work, R"({"path": "$/f.txt", "search": "b", "replace": "x"})");
    args["contextLines"] = Json(static_cast<double>(c.contextLines));
    auto result = fsDiff(args);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->at("path"), Json(path));
    EXPECT_EQ(result->at("changed"), Json(true));
    EXPECT_EQ(result->at("originalBytes"), Json(6));
    EXPECT_EQ(result->at("nextBytes"), Json(6));
    const std::string& diff = result->at("diff").asString();
    EXPECT_EQ(diff.substr(0, diff.find("@@")), "--- " + path + "\n+++ " + path + "\n");
    // The header is the text from "@@" up to the end of its line.
    EXPECT_EQ(diff.substr(diff.find("@@"), diff.find('\n', diff.find("@@")) - diff.find("@@")), c.header)
        << c.contextLines;
  }
}

TEST(DiffPreview, ManyFilesEchoAndJoin) {
  TempFolder work;
  work.write("a.txt", "a\n");
  work.write("b.txt", "b\n");
  auto unchanged = fsDiffMany(argsOf(
      work,
      R"({"files": [{"path": "$/a.txt", "content": "a\n"}, {"path": "$/b.txt", "content": "b\n"}], "contextLines": 99})"));
  ASSERT_TRUE(unchanged.has_value()) << unchanged.error().message;
  EXPECT_EQ(unchanged->at("diff"), Json("No changes.\n\nNo changes."));
  EXPECT_EQ(unchanged->at("changed"), Json(false));
  EXPECT_EQ(unchanged->at("total"), Json(2));
  // A request of 99 context lines is echoed as 8, so the value is capped there. Two unchanged
  // files join as two "No changes." texts with a blank line between them.
  EXPECT_EQ(unchanged->at("contextLines"), Json(8));

  // The first file's content, the number 5, becomes "5" and is used over its hunks and search. So
  // its "all": "yes" is never checked, and its own contextLines 0 leaves the call's default of 3.
  // "a\n" becomes "5", which has no line feed, so nextBytes is 1, and an absent replace is echoed
  // as "".
  auto result = fsDiffMany(argsOf(work, R"({"files": [
      {"path": "$/a.txt", "content": 5, "hunks": [{"search": "a", "all": "yes"}], "search": "q", "contextLines": 0},
      {"path": "$/b.txt", "search": "b", "replace": "B"}]})"));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->at("changed"), Json(true));
  EXPECT_EQ(result->at("contextLines"), Json(3));
  const JsonArray& files = result->at("files").asArray();
  ASSERT_EQ(files.size(), 2u);
  // The first file used its content, yet echoes every form it was given.
  EXPECT_EQ(encodeJsonCompact(files[0]),
            encodeJsonCompact(Json(JsonMap{{"path", Json(work.file("a.txt"))},
                                           {"changed", Json(true)},
                                           {"diff", Json("--- " + work.file("a.txt") + "\n+++ " + work.file("a.txt") +
                                                         "\n@@ -1,1 +1,1 @@\n-a\n+5\n")},
                                           {"originalBytes", Json(2)},
                                           {"nextBytes", Json(1)},
                                           {"content", Json("5")},
                                           {"hunks", parsed(R"([{"search": "a", "all": "yes"}])")},
                                           {"search", Json("q")},
                                           {"replace", Json("")}})));
  // The second file used search, so it echoes only replace, with no content or hunks keys.
  EXPECT_EQ(files[1].find("replace")->asString(), "B");
  EXPECT_EQ(files[1].find("content"), nullptr);
  EXPECT_EQ(files[1].find("hunks"), nullptr);
  EXPECT_EQ(result->at("diff").asString(),
            files[0].find("diff")->asString() + "\n\n" + files[1].find("diff")->asString());
}

TEST(DiffPreview, ManyFilesAllOrNothing) {
  TempFolder work;
  work.write("a.txt", "a\n");
  std::string list;
  // Each of the 13 entries would fail as a missing file, so the count must be checked before any
  // entry is read.
  for (int i = 0; i < 13; ++i) list += std::string(i ? "," : "") + R"({"path": "$/missing", "search": "x"})";
  struct Case {
    std::string args;
    std::string message;
  } cases[] = {
      {R"({})", "files must be a non-empty array"},
      {R"({"files": []})", "files must be a non-empty array"},
      {R"({"files": {"path": "$/a.txt"}})", "files must be a non-empty array"},
      {R"({"files": [)" + list + "]}", "fs.diff_many supports at most 12 files per call"},
      {R"({"files": [{"path": "$/a.txt", "content": ""}, {"path": "$/a.txt", "content": ""}, 7]})",
       "file 2 must be an object"},
      {R"({"files": [{"path": "$/a.txt", "search": "zz"}]})", "file 0: search text not found"},
      {R"({"files": [{"path": "$/a.txt", "content": ""}, {"path": "$/a.txt", "hunks": ["h"]}]})",
       "file 1: hunk 0 must be an object"},
  };
  for (const auto& c : cases) {
    auto result = fsDiffMany(argsOf(work, c.args));
    ASSERT_FALSE(result.has_value()) << c.args;
    EXPECT_EQ(result.error().message, c.message);
  }
  auto wrapped = fsDiffMany(argsOf(work, R"({"files": [{"path": "$/a.txt", "search": "zz"}]})"));
  // The wrapped error keeps the single-file error, without its "file 0: " prefix, as its cause.
  ASSERT_TRUE(wrapped.error().cause != nullptr);
  EXPECT_EQ(wrapped.error().cause->message, "search text not found");
}

// The 8-byte PNG signature and the IHDR chunk of a 1x1 RGBA image.
const std::string kPng("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1F\x15\xC4\x89", 33);

TEST(DiffPreview, BinaryBeforeOrAfterIsRefused) {
  TempFolder work;
  std::string png = work.write("pixel.png", kPng);
  // The byte E9 with no continuation byte is not valid UTF-8, so the file counts as binary even
  // without a NUL.
  std::string latin1 = work.write("latin1.txt", "caf\xE9\n");
  std::string text = work.write("f.txt", "one\n");
  std::string missing = work.file("new.bin");
  struct Case {
    const char* name;
    JsonMap args;
    std::string path;
  } cases[] = {
      {"PNG now", {{"path", Json(png)}, {"content", Json("text\n")}}, png},
      {"PNG searched", {{"path", Json(png)}, {"search", Json("PNG")}, {"replace", Json("GIF")}}, png},
      {"invalid UTF-8 now, no NUL", {{"path", Json(latin1)}, {"content", Json("cafe\n")}}, latin1},
      {"NUL would be written", {{"path", Json(text)}, {"content", Json(std::string("a\0b", 3))}}, text},
      {"invalid UTF-8 would be written", {{"path", Json(text)}, {"search", Json("one")}, {"replace", Json("\xFF")}},
       text},
      {"new file of PNG bytes", {{"path", Json(missing)}, {"content", Json(kPng)}}, missing},
  };
  // Both sides are checked: the bytes on disk now and the would-be text, which covers a NUL, an
  // inserted 0xFF, and a new file made of PNG bytes. Each case names the path in its message.
  for (const auto& c : cases) {
    auto result = fsDiff(c.args);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().message, "binary file: " + c.path) << c.name;
  }
  EXPECT_EQ(work.read("pixel.png"), kPng);
  EXPECT_EQ(work.read("f.txt"), "one\n");
  EXPECT_FALSE(std::filesystem::exists(missing));
  // Well-formed multi-byte text is still diffed.
  auto euro = fsDiff({{"path", Json(text)}, {"content", Json("\xE2\x82\xAC\n")}});
  // The euro sign is well-formed three-byte UTF-8, so this change is diffed.
  ASSERT_TRUE(euro.has_value()) << euro.error().message;
  EXPECT_TRUE(euro->at("diff").asString().ends_with("-one\n+\xE2\x82\xAC\n"));
}

TEST(DiffPreview, ManyFilesWithOneBinaryFailAsAWhole) {
  TempFolder work;
  std::string text = work.write("a.txt", "a\n");
  std::string png = work.write("pixel.png", kPng);
  JsonArray files{Json(JsonMap{{"path", Json(text)}, {"content", Json("b\n")}}),
                  Json(JsonMap{{"path", Json(png)}, {"content", Json("c\n")}})};
  auto result = fsDiffMany({{"files", Json(files)}});
  ASSERT_FALSE(result.has_value());
  // One binary file fails the whole call: the message has the "file 1: " prefix, and its cause is
  // the plain single-file message.
  EXPECT_EQ(result.error().message, "file 1: binary file: " + png);
  ASSERT_NE(result.error().cause, nullptr);
  EXPECT_EQ(result.error().cause->message, "binary file: " + png);
}

// count lines, each prefix + a 7-digit number; the "é" makes every line hold
// a two-byte character, so a cut inside one would show.
std::string numberedLines(const char* prefix, size_t count) {
  std::string out;
  char number[16];
  for (size_t i = 0; i < count; ++i) {
    // Zero padding to seven digits keeps every line the same length below ten million. A line is 4
    // bytes of prefix, 2 for "é", 6 for " line ", 7 digits and a line feed, 20 bytes in all.
    std::snprintf(number, sizeof number, "%07zu", i);
    out.append(prefix).append("\xC3\xA9 line ").append(number).push_back('\n');
  }
  return out;
}

TEST(DiffPreview, DiffTextIsCappedAtALineBoundary) {
  TempFolder work;
  // Two 10 MB texts that differ on every line: the whole diff is about 21 MB.
  const size_t lines = 10'000'000 / 20;
  // Each text has 500,000 lines of 20 bytes. Every line pair becomes a "-" line and a "+" line of
  // 21 bytes each, so the diff is 42 bytes per line.
  std::string before = numberedLines("old ", lines);
  std::string after = numberedLines("new ", lines);
  std::string path = work.write("big.txt", before);
  auto result = fsDiff({{"path", Json(path)}, {"content", Json(after)}});
  ASSERT_TRUE(result.has_value()) << result.error().message;
  const std::string& diff = result->at("diff").asString();
  ASSERT_TRUE(result->contains("truncated"));
  EXPECT_EQ(result->at("truncated"), Json(true));
  EXPECT_EQ(result->at("originalBytes"), Json(before.size()));
  EXPECT_EQ(result->at("nextBytes"), Json(after.size()));

  // The whole diff is rebuilt with context 3, the default used when contextLines is not given.
  const std::string whole = buildLineDiff(path, before, after, 3);
  ASSERT_GT(whole.size(), kDiffTextLimit);
  EXPECT_LE(diff.size(), kDiffTextLimit);
  // A prefix of the whole diff, ending after a line, and the next line would
  // not have fitted.
  EXPECT_EQ(whole.compare(0, diff.size(), diff), 0);
  ASSERT_FALSE(diff.empty());
  EXPECT_EQ(diff.back(), '\n');
  // Ending the cut after the next line would put it past the limit.
  EXPECT_GT(whole.find('\n', diff.size()) + 1, kDiffTextLimit);

  // A small diff carries no flag.
  auto small = fsDiff({{"path", Json(path)}, {"search", Json("old")}, {"replace", Json("new")}});
  ASSERT_TRUE(small.has_value());
  EXPECT_FALSE(small->contains("truncated"));
}

TEST(DiffPreview, ManyFilesShareOneDiffBudget) {
  TempFolder work;
  // Each file's whole diff is about 3.1 MB: the first fits, the second is
  // cut to what is left, the third gets nothing.
  const size_t lines = 1'500'000 / 20;
  // Each text has 75,000 lines of 20 bytes, about 1.5 MB.
  std::string before = numberedLines("old ", lines);
  std::string after = numberedLines("new ", lines);
  JsonArray files;
  for (const char* name : {"a.txt", "b.txt", "c.txt"})
    files.emplace_back(JsonMap{{"path", Json(work.write(name, before))}, {"content", Json(after)}});
  auto result = fsDiffMany({{"files", Json(files)}});
  ASSERT_TRUE(result.has_value()) << result.error().message;
  const JsonArray& out = result->at("files").asArray();
  ASSERT_EQ(out.size(), 3u);
  const std::string& first = out[0].find("diff")->asString();
  const std::string& second = out[1].find("diff")->asString();
  EXPECT_EQ(out[0].find("truncated"), nullptr);
  EXPECT_EQ(first, buildLineDiff(work.file("a.txt"), before, after, 3));
  ASSERT_NE(out[1].find("truncated"), nullptr);
  EXPECT_EQ(*out[1].find("truncated"), Json(true));
  EXPECT_FALSE(second.empty());
  EXPECT_EQ(second.back(), '\n');
  // A file with no budget left gets an empty diff but is still flagged as truncated.
  EXPECT_EQ(out[2].find("diff")->asString(), "");
  ASSERT_NE(out[2].find("truncated"), nullptr);
  EXPECT_EQ(*out[2].find("truncated"), Json(true));
  EXPECT_EQ(result->at("truncated"), Json(true));
  const std::string& joined = result->at("diff").asString();
  // The empty third diff is left out of the join, so no trailing blank line follows the second
  // file. The joined text, with its separator, stays within the limit.
  EXPECT_EQ(joined, first + "\n\n" + second);
  EXPECT_LE(joined.size(), kDiffTextLimit);
}

}  // namespace
}  // namespace havrel
