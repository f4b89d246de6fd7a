/*
 * Runs the single-file tools fsWrite, fsEdit, fsPatch, fsDelete and fsMove against a
 * TransactionFixture's work folder, checking their result maps, the bytes left on disk and the
 * backup record each successful call leaves in the data folder's backups folder. Each tool takes
 * the fixture's FileTransactions and a JsonMap of arguments and returns a ToolResult holding
 * either a result map or an error with a message. The fixture's helpers count backup entries and
 * read a record back through the result's backupId, so a test can compare the decoded prior
 * content with the bytes before the change. Most tests loop over a table of cases and stream each
 * case's name into every failure message.
 */
#include "workspace/change/single_file_edits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/crypto.h"
#include "support/json_text.h"
#include "support/system_texts.h"
#include "workspace/change/backup.h"
#include "workspace/change/transaction_support.h"

namespace havrel {
namespace {

namespace fs = std::filesystem;
using testing::parsed;
using Tool = std::function<ToolResult(FileTransactions&, const JsonMap&)>;

// Adds two helpers to the work, data and files members inherited from TransactionFixture.
struct SingleFileEdits : ::testing::Test, testing::TransactionFixture {
  // A missing backups folder sets ec instead of throwing, so the count is 0 before any tool has
  // made a backup, which is what the refusal tests assert.
  size_t backupCount() const {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator(data.file("backups"), ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
  }

  // A record that cannot be read fails the test through EXPECT_TRUE but still returns an empty
  // BackupRecord, so the checks after it run and report too.
  BackupRecord backupOf(const JsonMap& result) {
    auto record = readBackup(files, result.at("backupId").asString());
    EXPECT_TRUE(record.has_value());
    return record.value_or(BackupRecord{});
  }

  // Decodes the record's base64 content64 back into the bytes the file held before the tool ran.
  std::string priorContent(const JsonMap& result) { return *platform::base64Decode(backupOf(result).content64); }
};

// Neither the folder nor the file exists yet. "hello\n" is 6 bytes, hence bytes 6, and the record
// of a file that was missing has existed false and empty content.
TEST_F(SingleFileEdits, WriteCreatesFoldersAndRecordsTheMissingFile) {
  std::string path = work.file("new/deep/file.txt");
  auto result = fsWrite(files, {{"path", Json(path)}, {"content", Json("hello\n")}});
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(work.read("new/deep/file.txt"), "hello\n");
  EXPECT_EQ(result->at("path"), Json(path));
  EXPECT_EQ(result->at("bytes"), Json(6));
  BackupRecord record = backupOf(*result);
  EXPECT_FALSE(record.existed);
  EXPECT_EQ(record.path, path);
  EXPECT_EQ(record.content64, "");
  // Its mode is a POSIX fact: single_file_edits_posix_test.cpp.
}

// Scalars that are not text are written as their text: 42.0 becomes "42", not "42.0", and bytes is
// the written size, 0 for the empty text.
TEST_F(SingleFileEdits, WriteReadsContentLeniently) {
  struct Case {
    const char* name;
    JsonMap args;
    std::string written;
  } cases[] = {
      {"an empty text empties the file", {{"content", Json("")}}, ""},
      {"a number is its decimal text", {{"content", Json(42.0)}}, "42"},
      {"a boolean is its text", {{"content", Json(true)}}, "true"},
  };
  // Each case is copied, so adding "path" to c.args leaves the table as it was; every case
  // rewrites the same file.
  for (auto c : cases) {
    c.args["path"] = Json(work.file("lenient.txt"));
    auto result = fsWrite(files, c.args);
    ASSERT_TRUE(result.has_value()) << c.name;
    EXPECT_EQ(work.read("lenient.txt"), c.written) << c.name;
    EXPECT_EQ(result->at("bytes"), Json(c.written.size())) << c.name;
  }
}

// Content of any other kind, or under another name, counts as absent; the tool refuses before it
// takes a backup, so the file keeps its bytes and the backups folder stays empty.
TEST_F(SingleFileEdits, WriteWithoutContentTouchesNothing) {
  std::string path = work.write("kept.txt", "precious");
  struct Case {
    const char* name;
    JsonMap args;  // "path" is added
  } cases[] = {
      {"absent content", {}},
      {"misspelled content", {{"contents", Json("new")}}},
      {"null content", {{"content", Json()}}},
      {"a list", {{"content", Json(JsonArray{Json("x")})}}},
      {"an object", {{"content", Json(JsonMap{{"text", Json("x")}})}}},
  };
  for (auto c : cases) {
    c.args["path"] = Json(path);
    auto result = fsWrite(files, c.args);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().message, "content is required") << c.name;
    EXPECT_EQ(work.read("kept.txt"), "precious") << c.name;
    EXPECT_EQ(backupCount(), 0u) << c.name;
  }
}

// The literal holds a NUL byte, so its length, 15, is given explicitly; otherwise the string would
// stop at the first byte.
TEST_F(SingleFileEdits, BackupsHoldTheBytesEachToolChanged) {
  // Not UTF-8: contents travel as bytes.
  const std::string original("\x00\xff\xfe one one \xc3\x28\r\n", 15);
  struct Case {
    const char* name;
    Tool tool;
    const char* args;  // "path" is added
    std::string after;
  } cases[] = {
      {"write", fsWrite, R"({"content": "new"})", "new"},
      {"edit replaces the leftmost occurrence", fsEdit, R"({"search": "one", "replace": "two"})",
       std::string("\x00\xff\xfe two one \xc3\x28\r\n", 15)},
      {"patch", fsPatch, R"({"hunks": [{"search": "one", "replace": "1", "all": true}]})",
       std::string("\x00\xff\xfe 1 1 \xc3\x28\r\n", 11)},
      {"delete", fsDelete, "{}", ""},
  };
  // The file is rewritten before each case, so every tool starts from the same 15 bytes. The patch
  // turns both "one" into "1", dropping 2 bytes each: 15 - 4 = 11.
  for (const auto& c : cases) {
    std::string path = work.write("bytes.bin", original);
    JsonMap args = parsed(c.args).asMap();
    args["path"] = Json(path);
    auto result = c.tool(files, args);
    ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().message;
    EXPECT_EQ(priorContent(*result), original) << c.name;
    EXPECT_TRUE(backupOf(*result).existed) << c.name;
    // An empty after marks the delete case, which must leave no file behind.
    if (c.after.empty()) {
      EXPECT_FALSE(fs::exists(path)) << c.name;
    } else {
      EXPECT_EQ(work.read("bytes.bin"), c.after) << c.name;
    }
  }
}

// Chains the four tools over one file; each successful call adds one backup, hence 4 at the end.
TEST_F(SingleFileEdits, ResultMapsOfEditPatchDeleteMove) {
  std::string path = work.write("a.txt", "x x x");
  auto edit = fsEdit(files, {{"path", Json(path)}, {"search", Json("x")}});
  ASSERT_TRUE(edit.has_value());
  EXPECT_EQ(edit->at("replacements"), Json(1));
  EXPECT_EQ(edit->at("matches"), Json(3));
  // With no replace, the leftmost "x" of "x x x" is removed: matches counts all 3 occurrences,
  // replacements only the 1 changed.
  EXPECT_EQ(work.read("a.txt"), " x x");  // absent replace deletes

  // Hunk 0 turns both remaining "x" into "yy", giving " yy yy"; hunk 1 sees 2 matches but, without
  // all, removes only the first, leaving "  yy", 4 bytes.
  auto patch = fsPatch(
      files, {{"path", Json(path)}, {"hunks", parsed(R"([{"search":"x","replace":"yy","all":true},{"search":"yy"}])")}});
  ASSERT_TRUE(patch.has_value()) << patch.error().message;
  EXPECT_EQ(patch->at("hunks"), Json(2));
  EXPECT_EQ(encodeJsonCompact(patch->at("applied")), R"([{"index":0,"matches":2,"replacements":2},{"index":1,"matches":2,"replacements":1}])");
  EXPECT_EQ(patch->at("bytes"), Json(4));
  EXPECT_EQ(work.read("a.txt"), "  yy");

  // The target's folders do not exist; the move must create them.
  std::string target = work.file("moved/into/b.txt");
  auto move = fsMove(files, {{"path", Json(path)}, {"targetPath", Json(target)}});
  ASSERT_TRUE(move.has_value()) << move.error().message;
  EXPECT_EQ(move->at("moved"), Json(true));
  EXPECT_EQ(move->at("bytes"), Json(4));
  EXPECT_EQ(move->at("targetPath"), Json(target));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(work.read("moved/into/b.txt"), "  yy");
  // The move's record keeps the source as path and the target as deletePath, the file that undoing
  // the move has to remove.
  BackupRecord moveRecord = backupOf(*move);
  EXPECT_EQ(moveRecord.path, path);
  EXPECT_EQ(moveRecord.deletePath, target);

  auto del = fsDelete(files, {{"path", Json(target)}});
  ASSERT_TRUE(del.has_value());
  EXPECT_EQ(del->at("deleted"), Json(true));
  EXPECT_EQ(del->at("bytes"), Json(4));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(backupCount(), 4u);
}

// Every refusal leaves the files and the backups folder as they were. (Named
// pipes are in single_file_edits_posix_test.cpp.)
TEST_F(SingleFileEdits, RefusalsChangeNothing) {
  // One regular file, one file to collide with, one folder and one path that must never come to
  // exist; every case is checked against all four.
  std::string file = work.write("file.txt", "abc");
  std::string other = work.write("other.txt", "other");
  std::string folder = work.file("folder");
  fs::create_directories(folder);
  std::string missing = work.file("missing.txt");
  // The expected text for a missing path comes from the shared helper, since its wording depends
  // on the platform's error texts.
  std::string notFound = testing::notFoundText(missing);
  // A blank path counts as absent; "/./" in the target still names the source itself; a missing
  // file is reported before the hunks are looked at; hunks are numbered from 0, so "hunk 1" is the
  // second.
  struct Case {
    const char* name;
    Tool tool;
    JsonMap args;
    std::string message;  // the whole text, or for file-system errors its end
  } cases[] = {
      {"write without path", fsWrite, {{"path", Json("  ")}}, "path is required"},
      {"write onto a folder", fsWrite, {{"path", Json(folder)}, {"content", Json("x")}}, "is a directory"},
      {"edit without search", fsEdit, {{"path", Json(missing)}}, "search is required"},
      {"edit of a missing file", fsEdit, {{"path", Json(missing)}, {"search", Json("a")}}, notFound},
      {"edit search absent", fsEdit, {{"path", Json(file)}, {"search", Json("zz")}}, "search text not found"},
      {"patch without hunks", fsPatch, {{"path", Json(file)}}, "hunks must be a non-empty array"},
      {"patch hunks empty",
       fsPatch,
       {{"path", Json(file)}, {"hunks", Json(JsonArray{})}},
       "hunks must be a non-empty array"},
      {"patch hunks an object",
       fsPatch,
       {{"path", Json(file)}, {"hunks", parsed(R"({"search":"a"})")}},
       "hunks must be a non-empty array"},
      {"patch hunks a string",
       fsPatch,
       {{"path", Json(file)}, {"hunks", Json("[]")}},
       "hunks must be a non-empty array"},
      {"patch of a missing file before its hunks",
       fsPatch,
       {{"path", Json(missing)}, {"hunks", parsed("[5]")}},
       notFound},
      {"patch hunk of wrong kind",
       fsPatch,
       {{"path", Json(file)}, {"hunks", parsed(R"([{"search":"a"}, 5])")}},
       "hunk 1 must be an object"},
      {"patch second hunk not found",
       fsPatch,
       {{"path", Json(file)}, {"hunks", parsed(R"([{"search":"a","replace":"b"},{"search":"a"}])")}},
       "hunk 1 search text not found"},
      {"delete a folder",
       fsDelete,
       {{"path", Json(folder)}},
       "fs.delete only deletes files; directories are not supported"},
      {"delete a missing file", fsDelete, {{"path", Json(missing)}}, notFound},
      {"move onto itself",
       fsMove,
       {{"path", Json(file)}, {"targetPath", Json(work.path() + "/./file.txt")}},
       "targetPath must be different from path"},
      {"move without target", fsMove, {{"path", Json(file)}}, "path is required"},
      {"move a folder",
       fsMove,
       {{"path", Json(folder)}, {"targetPath", Json(work.file("f2"))}},
       "fs.move only moves files; directories are not supported"},
      {"move a missing file", fsMove, {{"path", Json(missing)}, {"targetPath", Json(work.file("f2"))}}, notFound},
      {"move onto a file", fsMove, {{"path", Json(file)}, {"targetPath", Json(other)}}, "targetPath already exists"},
      {"move onto a folder", fsMove, {{"path", Json(file)}, {"targetPath", Json(folder)}}, "targetPath already exists"},
  };
  // Only the end of the message is compared, because file-system errors are prefixed with the path
  // and the system's text.
  for (const auto& c : cases) {
    auto result = c.tool(files, c.args);
    ASSERT_FALSE(result.has_value()) << c.name;
    const std::string& message = result.error().message;
    EXPECT_TRUE(message.ends_with(c.message)) << c.name << ": " << message;
    EXPECT_EQ(work.read("file.txt"), "abc") << c.name;
    EXPECT_EQ(work.read("other.txt"), "other") << c.name;
    EXPECT_TRUE(fs::is_directory(folder)) << c.name;
    EXPECT_FALSE(fs::exists(missing)) << c.name;
    EXPECT_FALSE(fs::exists(work.file("f2"))) << c.name;
    EXPECT_EQ(backupCount(), 0u) << c.name;
  }
}

}  // namespace
}  // namespace havrel
