/*
 * Covers the reading tools fsList, fsTree, fsStat, fsRead and fsReadMany, plus the helpers
 * ignoredNames, countLines and pathExtension. Each test builds files in a TempFolder and calls a
 * tool through callTool with a JSON argument map. It then checks fields of the returned map, or
 * the error text through errorOf. Expected texts for paths that cannot be listed or stat'ed come
 * from failureTextOf over platform::listFolder and platform::pathInfo. They therefore follow
 * whatever the platform layer reports rather than a hard-coded message.
 */
#include "workspace/read/reading_tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/file_system.h"
#include "support/system_texts.h"
#include "support/temp_folder.h"
#include "text/lines.h"
#include "workspace/read/tool_call.h"

namespace havrel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::callTool;
using testing::errorOf;
using testing::failureTextOf;
using testing::listAt;
using testing::number;
using testing::TempFolder;
using testing::text;
using testing::texts;
namespace fs = std::filesystem;

// ignoredNames splits on commas, trims each piece and drops empty pieces. Inner spaces are kept,
// as in "x y", and a lone "," gives an empty set.
TEST(ReadingHelpers, IgnoreSetsLineCountsAndExtensions) {
  EXPECT_EQ(ignoredNames(" .git , dist,,  x y ,"), (IgnoreSet{".git", "dist", "x y"}));
  EXPECT_TRUE(ignoredNames(",").empty());
  EXPECT_TRUE(ignoredNames("").empty());

  // countLines counts a last line that has no line feed ("a\nb" is 2) but not an empty line after
  // a final break ("a\n" is 1). A CRLF pair counts as one break, so "a\r\nb\r\n" is 2.
  struct {
    std::string content;
    int64_t lines;
  } counts[] = {{"", 0}, {"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"\n\n", 2}, {"a\r\nb\r\n", 2}};
  for (const auto& c : counts) EXPECT_EQ(countLines(c.content), c.lines) << c.content;

  // pathExtension takes the text from the last dot of the final path component. A leading-dot name
  // such as ".bashrc" is all extension, and a dot that only appears in a folder name gives "". A
  // backslash also ends a component, and a trailing dot gives ".".
  struct {
    std::string path, extension;
  } extensions[] = {{"/a/b.tar.gz", ".gz"}, {"/a/.bashrc", ".bashrc"}, {"/a.d/file", ""},
                    {"a.d\\file", ""},      {"/a/dir.d", ".d"},        {"/a/name.", "."}};
  for (const auto& c : extensions) EXPECT_EQ(pathExtension(c.path), c.extension) << c.path;
}

// Names that differ only in letter case, links and pipes are in
// reading_tools_posix_test.cpp.
TEST(FsList, ByteOrderKindsAndFoldersOnly) {
  TempFolder dir;
  dir.write("b.txt", "x");
  dir.write("C.txt", "x");
  dir.write("a/inner.txt", "x");

  // Entries sort by bytes, so the uppercase "C.txt" comes before "a" and "b.txt". Folders are
  // interleaved with files, not grouped first.
  JsonMap all = callTool(fsList, {{"path", dir.path()}});
  EXPECT_EQ(text(all, "path"), dir.path());
  EXPECT_THAT(texts(listAt(all, "entries"), "name"), ElementsAre("C.txt", "a", "b.txt"));
  EXPECT_THAT(texts(listAt(all, "entries"), "type"), ElementsAre("file", "directory", "file"));
  EXPECT_EQ(number(all, "total"), 3);

  // directoriesOnly keeps only "a"; the two files are dropped from the entries.
  JsonMap folders = callTool(fsList, {{"path", dir.path()}, {"directoriesOnly", true}});
  EXPECT_THAT(texts(listAt(folders, "entries"), "name"), ElementsAre("a"));
  // Only the JSON boolean true sets a flag.
  JsonMap notFlag = callTool(fsList, {{"path", dir.path()}, {"directoriesOnly", "true"}});
  EXPECT_EQ(number(notFlag, "total"), 3);

  // Both a missing path and a regular file fail to list. The tool's error contains the same
  // failure text that platform::listFolder gives for that path.
  const std::string missing = dir.file("missing"), file = dir.file("b.txt");
  EXPECT_THAT(errorOf(fsList, {{"path", missing}}), HasSubstr(failureTextOf(platform::listFolder(missing), missing)));
  EXPECT_THAT(errorOf(fsList, {{"path", file}}), HasSubstr(failureTextOf(platform::listFolder(file), file)));
}

// That ignored names match in their exact letter case ("Dist" beside an
// ignored "dist") needs a case-sensitive file system:
// reading_tools_posix_test.cpp.
TEST(FsTree, WalkOrderIgnoreSetsAndSizes) {
  // "dist" is in the default ignore set and "Shown" is not. "src/dist" is a file that shares an
  // ignored name. "leaf.txt" sits at depth 3, past the default maxDepth of 3, which keeps depths 0
  // to 2.
  TempFolder dir;
  dir.write("dist/hidden.txt", "x");
  dir.write("Shown/shown.txt", "xyz");
  dir.write("src/dist", "file named like an ignored folder");
  dir.write("src/deep/deeper/leaf.txt", "x");
  dir.write("z.txt", "12345");

  // The walk is depth-first: each folder's children follow it, and siblings are in byte order. The
  // folder "dist" is pruned, but the file "src/dist" stays, so here the ignore set removes folders
  // only.
  JsonMap tree = callTool(fsTree, {{"path", dir.path()}});
  const JsonArray& entries = listAt(tree, "entries");
  EXPECT_THAT(texts(entries, "path"),
              ElementsAre(dir.file("Shown"), dir.file("Shown/shown.txt"), dir.file("src"), dir.file("src/deep"),
                          dir.file("src/deep/deeper"), dir.file("src/dist"), dir.file("z.txt")));
  // A file carries both a size and a depth, with the root's children at depth 0. A folder entry
  // has no size field.
  EXPECT_EQ(number(entries[1], "size"), 3);
  EXPECT_EQ(number(entries[1], "depth"), 1);
  EXPECT_EQ(entries[0].find("size"), nullptr);
  // The default maxDepth of 3 is echoed back. truncated is false because no entry cap was reached.
  EXPECT_EQ(number(tree, "maxDepth"), 3);
  EXPECT_FALSE(tree.at("truncated").asBool());

  // "," is an empty ignore set; blank text is the default.
  EXPECT_EQ(number(callTool(fsTree, {{"path", dir.path()}, {"ignore", ","}}), "total"), 9);
  // The "," call above gives 9: the same 7 entries as the default call plus "dist" and
  // "dist/hidden.txt". Whitespace-only ignore text returns to the default 7.
  EXPECT_EQ(number(callTool(fsTree, {{"path", dir.path()}, {"ignore", "   "}}), "total"), 7);

  // With directoriesOnly and maxDepth 1, only the root-level folders remain. A maxDepth of 99 is
  // echoed as 8, which is still deep enough to list "deep" and "deeper".
  JsonMap folders = callTool(fsTree, {{"path", dir.path()}, {"directoriesOnly", true}, {"maxDepth", 1}});
  EXPECT_THAT(texts(listAt(folders, "entries"), "name"), ElementsAre("Shown", "src"));
  JsonMap deepFolders = callTool(fsTree, {{"path", dir.path()}, {"directoriesOnly", true}, {"maxDepth", 99}});
  EXPECT_THAT(texts(listAt(deepFolders, "entries"), "name"), ElementsAre("Shown", "src", "deep", "deeper"));
  EXPECT_EQ(number(deepFolders, "maxDepth"), 8);
}

// Three files under maxEntries 2 give total 2 with truncated true. Two files fill the cap exactly
// and leave truncated false, so the flag means an entry was left out, not merely that the cap was
// reached.
TEST(FsTree, EntryCapSetsTruncatedOnlyWhenSomethingIsLeft) {
  TempFolder three;
  for (auto name : {"a", "b", "c"}) three.write(name, "x");
  JsonMap capped = callTool(fsTree, {{"path", three.path()}, {"maxEntries", 2}});
  EXPECT_EQ(number(capped, "total"), 2);
  EXPECT_TRUE(capped.at("truncated").asBool());

  TempFolder two;
  for (auto name : {"a", "b"}) two.write(name, "x");
  JsonMap exact = callTool(fsTree, {{"path", two.path()}, {"maxEntries", 2}});
  EXPECT_EQ(number(exact, "total"), 2);
  EXPECT_FALSE(exact.at("truncated").asBool());
}

// A root that cannot be listed, whether missing or a plain file, does not make the call fail. It
// yields one entry of type "error" at depth 0. Its name is the path's final component, and its
// error text contains the path.
TEST(FsTree, UnlistableRootsBecomeErrorEntries) {
  TempFolder dir;
  std::string file = dir.write("plain.txt", "x");
  for (const std::string& root : {dir.file("missing"), file}) {
    JsonMap tree = callTool(fsTree, {{"path", root}});
    const JsonArray& entries = listAt(tree, "entries");
    ASSERT_EQ(entries.size(), 1u) << root;
    EXPECT_EQ(text(entries[0], "path"), root);
    EXPECT_EQ(text(entries[0], "name"), fs::path(root).filename().string());
    EXPECT_EQ(text(entries[0], "type"), "error");
    EXPECT_EQ(number(entries[0], "depth"), 0);
    EXPECT_THAT(text(entries[0], "error"), ::testing::HasSubstr(root));
  }
}

// Permission bits, the sticky bit and device files are in
// reading_tools_posix_test.cpp.
TEST(FsStat, ModeTextTimeAndExtension) {
  // "notes" has no dot, so its extension is empty, while the folder "v1.d" gets ".d". Only the
  // leading type letter of the mode is checked here.
  TempFolder dir;
  std::string file = dir.write("notes", "hello");
  fs::create_directories(dir.file("v1.d"));

  JsonMap stat = callTool(fsStat, {{"path", file}});
  EXPECT_EQ(text(stat, "name"), "notes");
  EXPECT_EQ(text(stat, "type"), "file");
  EXPECT_EQ(number(stat, "size"), 5);
  EXPECT_EQ(text(stat, "mode").front(), '-');
  EXPECT_EQ(text(stat, "extension"), "");
  // modified must be a date and time to the second, followed by either "Z" or a signed
  // hours:minutes offset.
  EXPECT_TRUE(std::regex_match(text(stat, "modified"),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")))
      << text(stat, "modified");

  JsonMap folder = callTool(fsStat, {{"path", dir.file("v1.d")}});
  EXPECT_EQ(text(folder, "type"), "directory");
  EXPECT_EQ(text(folder, "mode").front(), 'd');
  EXPECT_EQ(text(folder, "extension"), ".d");

  // A path made only of spaces counts as absent.
  EXPECT_EQ(errorOf(fsStat, {{"path", "  "}}), "path is required");
  const std::string missing = dir.file("missing");
  EXPECT_THAT(errorOf(fsStat, {{"path", missing}}), HasSubstr(failureTextOf(platform::pathInfo(missing), missing)));
}

TEST(FsRead, WholeFilesUpToOneMebibyte) {
  TempFolder dir;
  // "exact" is 1,048,575 bytes plus a line feed, so exactly 1,048,576 bytes in a single line.
  // "over" is 1024 lines of 1024 bytes, which is also 1,048,576 bytes, plus one more byte "b".
  std::string exact = dir.write("exact", std::string(1048575, 'a') + "\n");
  std::string lines;
  for (int i = 0; i < 1024; ++i) lines += std::string(1023, 'a') + "\n";
  std::string over = dir.write("over", lines + "b");

  // A whole-file read ignores maxBytes (1024 here) and returns all 1,048,576 bytes without
  // truncation.
  JsonMap whole = callTool(fsRead, {{"path", exact}, {"maxBytes", 1024}});
  EXPECT_EQ(number(whole, "bytes"), 1048576);
  EXPECT_EQ(number(whole, "totalLines"), 1);
  EXPECT_EQ(text(whole, "content").size(), 1048576u);
  EXPECT_FALSE(whole.at("truncated").asBool());

  EXPECT_EQ(errorOf(fsRead, {{"path", over}}), "File is larger than 1 MiB; use startLine/endLine for ranged reads.");
  // Adding startLine turns the call into a ranged read, which the whole-file size refusal does not
  // apply to. The 1024 lines of 1024 bytes fill the 1,048,576-byte clamp exactly, and the final
  // "b" line does not fit.
  JsonMap ranged = callTool(fsRead, {{"path", over}, {"startLine", 1}, {"maxBytes", 2000000}});
  // maxBytes is clamped to 1 MiB: every full line fits, the last one not.
  EXPECT_EQ(number(ranged, "linesRead"), 1024);
  EXPECT_EQ(number(ranged, "bytes"), 1048576);
  EXPECT_TRUE(ranged.at("truncated").asBool());

  // A whole read returns the bytes unchanged, CR included. The ranged CRLF case in LineRanges gets
  // LF-only lines instead.
  std::string crlf = dir.write("crlf", "a\r\nb");
  JsonMap bytesKept = callTool(fsRead, {{"path", crlf}});
  EXPECT_EQ(text(bytesKept, "content"), "a\r\nb");

  // Reading a folder and leaving out path each give a fixed error text.
  EXPECT_EQ(errorOf(fsRead, {{"path", dir.path()}}), "path is a directory");
  EXPECT_EQ(errorOf(fsRead, {}), "path is required");
}

TEST(FsRead, LineRanges) {
  TempFolder dir;
  std::string ten = dir.write("ten", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
  std::string three = dir.write("three", "a\nb\nc");
  std::string crlf = dir.write("crlf", "a\r\nb");
  std::string longFirst = dir.write("long", std::string(2000, 'x') + "\nshort\n");

  // endLine echoes the last line actually read. When startLine is past the end, as with 10 on a
  // three-line file, the echo is endLine 0 with zero lines read.
  struct Case {
    std::string path;
    JsonMap args;
    std::string content;
    int64_t startLine, endLine, linesRead;
    bool truncated;
  } cases[] = {
      {ten, {{"endLine", 5}}, "1\n2\n3\n4\n5\n", 1, 5, 5, false},
      {ten, {{"startLine", 9}}, "9\n10\n", 9, 10, 2, false},
      {ten, {{"startLine", -4}, {"endLine", 1}}, "1\n", 1, 1, 1, false},
      {ten, {{"startLine", "3"}, {"endLine", 4.9}}, "3\n4\n", 3, 4, 2, false},
      {three, {{"startLine", 10}}, "", 10, 0, 0, false},
      {three, {{"startLine", 2}}, "b\nc\n", 2, 3, 2, false},
      {crlf, {{"startLine", 1}}, "a\nb\n", 1, 2, 2, false},
      {longFirst, {{"startLine", 1}, {"maxBytes", 1024}}, "", 1, 0, 0, true},
      {longFirst, {{"startLine", 2}, {"maxBytes", 1024}}, "short\n", 2, 2, 1, false},
  };
  for (auto& c : cases) {
    JsonMap args = c.args;
    args["path"] = c.path;
    JsonMap read = callTool(fsRead, args);
    // The label is the path plus the compact JSON of the case's own arguments, so each failure
    // names its case.
    std::string label = c.path + " " + encodeJsonCompact(Json(c.args));
    EXPECT_EQ(text(read, "content"), c.content) << label;
    EXPECT_EQ(number(read, "startLine"), c.startLine) << label;
    EXPECT_EQ(number(read, "endLine"), c.endLine) << label;
    EXPECT_EQ(number(read, "linesRead"), c.linesRead) << label;
    // bytes always equals the length of the returned content.
    EXPECT_EQ(number(read, "bytes"), static_cast<int64_t>(c.content.size())) << label;
    EXPECT_EQ(read.at("truncated").asBool(), c.truncated) << label;
  }
  // endLine below startLine is an error rather than an empty range.
  EXPECT_EQ(errorOf(fsRead, {{"path", ten}, {"startLine", 5}, {"endLine", 4}}),
            "endLine must be greater than or equal to startLine");
}

TEST(FsRead, HostileFilesEndWithAnAnswer) {
  TempFolder dir;
  // A line of 2 MiB is past what the line reader holds.
  std::string longLine = dir.write("long", "first\n" + std::string(2 * 1048576, 'x') + "\n");
  EXPECT_THAT(errorOf(fsRead, {{"path", longLine}, {"startLine", 2}}), ::testing::HasSubstr("line longer than"));
  // Stopping at endLine 1 never reaches the long line, so the first line still comes back.
  JsonMap before = callTool(fsRead, {{"path", longLine}, {"endLine", 1}});
  EXPECT_EQ(text(before, "content"), "first\n");

  // A 5 GiB sparse file: refused whole, and its one endless line fails a
  // ranged read without filling memory.
  std::string sparse = dir.file("sparse");
  { std::ofstream(sparse) << ""; }
  // resize_file fills the file with zero bytes up to 5 << 30 = 5,368,709,120 bytes. With no line
  // feed anywhere, a ranged read sees one endless line.
  fs::resize_file(sparse, 5ull << 30);
  EXPECT_EQ(errorOf(fsRead, {{"path", sparse}}), "File is larger than 1 MiB; use startLine/endLine for ranged reads.");
  EXPECT_THAT(errorOf(fsRead, {{"path", sparse}, {"startLine", 1}}), ::testing::HasSubstr("line longer than"));
  // A pipe without a writer and an endless device: reading_tools_posix_test.cpp.
}

// The 8-byte PNG signature and the IHDR chunk of a 1x1 RGBA image.
const std::string kPngStart("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1F\x15\xC4\x89", 33);

// The binary flag is judged on the bytes returned. Latin-1 text that is not valid UTF-8 is flagged
// even without a NUL. A line range that stops before the NUL is not flagged, while one that holds
// the NUL is.
TEST(FsRead, BinaryContentIsFlaggedAndReturnedAsRead) {
  TempFolder dir;
  std::string png = dir.write("pixel.png", kPngStart);
  std::string latin1 = dir.write("latin1.txt", "caf\xE9\nna\xEFve\n");
  std::string utf8 = dir.write("utf8.txt", "caf\xC3\xA9\n\xE2\x82\xAC 5\n");
  // Line 1 takes 1,020 bytes with its line feed; line 2 is two euro signs
  // (three bytes each), and a 1,024-byte maxBytes ends inside the second.
  std::string cut = dir.write("cut.txt", std::string(1019, 'a') + "\n" + "\xE2\x82\xAC\xE2\x82\xAC\n");
  std::string textThenNul = dir.write("with-zero-byte.txt", std::string("text\nmore\0\n", 11));

  struct Case {
    std::string name;
    JsonMap args;
    bool binary;
  } cases[] = {
      {"PNG whole", {{"path", png}}, true},
      {"PNG ranged", {{"path", png}, {"startLine", 1}}, true},
      {"Latin-1 text without NUL", {{"path", latin1}}, true},
      {"UTF-8 text", {{"path", utf8}}, false},
      {"UTF-8 text ranged", {{"path", utf8}, {"startLine", 2}}, false},
      {"maxBytes falls inside a character", {{"path", cut}, {"startLine", 1}, {"maxBytes", 1024}}, false},
      {"range before the NUL", {{"path", textThenNul}, {"endLine", 1}}, false},
      {"range holding the NUL", {{"path", textThenNul}, {"startLine", 2}}, true},
  };
  for (const auto& c : cases) {
    JsonMap read = callTool(fsRead, c.args);
    // A result that is not binary has no "binary" key at all, rather than a false one.
    if (c.binary) {
      ASSERT_TRUE(read.contains("binary")) << c.name;
      EXPECT_EQ(read.at("binary"), Json(true)) << c.name;
    } else {
      EXPECT_FALSE(read.contains("binary")) << c.name;
    }
  }
  // The bytes still come back as they were read.
  EXPECT_EQ(text(callTool(fsRead, {{"path", png}}), "content"), kPngStart);
  JsonMap cutRead = callTool(fsRead, {{"path", cut}, {"startLine", 1}, {"maxBytes", 1024}});
  EXPECT_EQ(text(cutRead, "content"), std::string(1019, 'a') + "\n");
  EXPECT_TRUE(cutRead.at("truncated").asBool());
}

// fsReadMany flags each item separately. The text file has no "binary" key, both PNG reads (whole
// and ranged) carry binary true, and the batch map itself has no such key.
TEST(FsReadMany, EachItemIsFlaggedOnItsOwn) {
  TempFolder dir;
  std::string png = dir.write("pixel.png", kPngStart);
  std::string plain = dir.write("plain.txt", "plain\n");
  JsonArray items{Json(JsonMap{{"path", plain}}), Json(JsonMap{{"path", png}}),
                  Json(JsonMap{{"path", png}, {"startLine", 1}})};
  JsonMap many = callTool(fsReadMany, {{"files", items}});
  const JsonArray& files = listAt(many, "files");
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].find("binary"), nullptr);
  EXPECT_EQ(text(files[0], "content"), "plain\n");
  for (size_t i : {1u, 2u}) {
    ASSERT_NE(files[i].find("binary"), nullptr) << i;
    EXPECT_EQ(*files[i].find("binary"), Json(true)) << i;
  }
  EXPECT_EQ(text(files[1], "content"), kPngStart);
  EXPECT_EQ(many.find("binary"), many.end());
}

TEST(FsReadMany, ItemsBudgetsAndErrors) {
  TempFolder dir;
  std::string small = dir.write("small", "one\ntwo\n");
  // Thirty identical items yield a total of 12, each 8 bytes of "one\ntwo\n", for 96 bytes.
  // truncated still reads false.
  JsonArray thirty(30, Json(JsonMap{{"path", small}}));
  JsonMap many = callTool(fsReadMany, {{"files", thirty}});
  EXPECT_EQ(number(many, "total"), 12);
  EXPECT_EQ(number(many, "bytes"), 12 * 8);
  EXPECT_FALSE(many.at("truncated").asBool());

  JsonArray mixed{Json(7), Json(JsonMap{{"path", "  "}}), Json(JsonMap{{"path", " " + small + " "}, {"startLine", 2}}),
                  Json(JsonMap{{"path", dir.file("missing")}})};
  JsonMap results = callTool(fsReadMany, {{"files", mixed}});
  const JsonArray& files = listAt(results, "files");
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(text(files[0], "error"), "file item must be an object");
  EXPECT_EQ(text(files[1], "error"), "path is required");
  EXPECT_EQ(text(files[2], "content"), "two\n");
  EXPECT_EQ(text(files[2], "path"), small);
  EXPECT_EQ(text(files[3], "path"), dir.file("missing"));
  EXPECT_THAT(text(files[3], "error"), HasSubstr(testing::notFoundText(dir.file("missing"))));
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(number(files[i], "index"), static_cast<int64_t>(i));
  EXPECT_EQ(number(results, "bytes"), 4);

  // Whole reads ignore maxBytes; once the batch is spent later items are refused.
  std::string big = dir.write("big", std::string(20000, 'x'));
  JsonArray twice{Json(JsonMap{{"path", big}}), Json(JsonMap{{"path", big}})};
  // With maxBytes 1, the first whole read still returns all 20,000 bytes. That spends the batch
  // budget, so the second item gets the limit error and the batch reports truncated.
  JsonMap spent = callTool(fsReadMany, {{"files", twice}, {"maxBytes", 1}});
  EXPECT_EQ(number(listAt(spent, "files")[0], "bytes"), 20000);
  EXPECT_EQ(text(listAt(spent, "files")[1], "error"), "batch byte limit reached");
  EXPECT_TRUE(spent.at("truncated").asBool());

  // An empty array and a non-array value give the same error.
  EXPECT_EQ(errorOf(fsReadMany, {{"files", JsonArray{}}}), "files must be a non-empty array");
  EXPECT_EQ(errorOf(fsReadMany, {{"files", "a"}}), "files must be a non-empty array");
}

}  // namespace
}  // namespace havrel
