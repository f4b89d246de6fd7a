/*
 * Tests createFileBackup and readBackup, which store a file's earlier state as a JSON record under
 * the data folder's "backups" and load it back by identifier. The tests check the exact record
 * text and key order, the identifier format, which optional keys appear, that a folder target
 * writes nothing, that path-like or NUL-bearing identifiers are refused, and how each malformed
 * record is reported.
 */
#include "workspace/change/backup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/crypto.h"
#include "platform/file_system.h"
#include "workspace/change/transaction_support.h"

namespace havrel {
namespace {

// Returns the record's raw bytes as stored, so tests can compare exact text, including key order
// and indentation.
struct BackupFixture : ::testing::Test, testing::TransactionFixture {
  std::string recordText(const std::string& id) { return data.read("backups/" + id + ".json"); }
};

TEST_F(BackupFixture, RecordKeepsKeyOrderAndExactBytes) {
  // Bytes that are not UTF-8 and whose standard Base64 needs "+", "/" and padding.
  std::string bytes("\xfb\xff", 2);
  // Writes two bytes that are not valid UTF-8 and whose Base64 uses "+", "/" and padding.
  std::string target = work.write("blob.bin", bytes);
  auto id = createFileBackup(files, target);
  ASSERT_TRUE(id.has_value()) << id.error().message;
  auto record = readBackup(files, *id);
  ASSERT_TRUE(record.has_value()) << record.error().message;
  // The path as JSON text: a Windows path's backslashes are escaped.
  EXPECT_EQ(recordText(*id), "{\n  \"id\": \"" + *id + "\",\n  \"path\": " + encodeJsonCompact(Json(target)) +
                                 ",\n  \"existed\": true,\n  \"content64\": \"+/8=\",\n  \"createdAt\": \"" +
                                 record->createdAt + "\"\n}");
  // Decoding content64 must give back the original two bytes unchanged.
  EXPECT_EQ(*platform::base64Decode(record->content64), bytes);
  // The record's mode is a POSIX fact: backup_posix_test.cpp.
}

TEST_F(BackupFixture, IdentifierIsMillisecondsAndEightUrlSafeCharacters) {
  // The target does not exist, yet a backup identifier is still produced.
  auto id = createFileBackup(files, work.file("none"));
  ASSERT_TRUE(id.has_value());
  size_t dash = id->find('-');
  ASSERT_NE(dash, std::string::npos);
  EXPECT_GE(dash, 13u);  // milliseconds since 1970 have had 13 digits since 2001
  // If the first non-digit is the dash, everything before the dash is a digit.
  EXPECT_EQ(id->find_first_not_of("0123456789"), dash);
  std::string random = id->substr(dash + 1);
  EXPECT_EQ(random.size(), 8u);
  // Only letters, digits, "-" and "_" are allowed after the dash, the URL-safe Base64 alphabet.
  EXPECT_EQ(random.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
}

TEST_F(BackupFixture, OptionalKeysLeftOutWhenEmpty) {
  struct Case {
    const char* name;
    std::string target;
    std::string deletePath;
    bool existed;
    // Keys in the order they must appear in the stored text.
    std::vector<std::string> keys;
  } cases[] = {
      {"missing file", work.file("missing/deep/file.txt"), "", false, {"id", "path", "existed", "createdAt"}},
      {"empty file", work.write("empty.txt", ""), "", true, {"id", "path", "existed", "createdAt"}},
      {"move",
       work.write("moved.txt", "m"),
       work.file("target.txt"),
       true,
       {"id", "path", "deletePath", "existed", "content64", "createdAt"}},
  };
  // Neither the missing file nor the empty file gets a content64 key. Only the case given a second
  // path gets deletePath.
  for (const auto& c : cases) {
    auto id = createFileBackup(files, c.target, c.deletePath);
    ASSERT_TRUE(id.has_value()) << c.name << ": " << id.error().message;
    std::string text = recordText(*id);
    std::vector<std::string> keys;
    // Each top-level key follows a newline, two spaces and a quote, so pos + 4 is the key's first
    // character. The key runs to the next quote.
    for (size_t pos = text.find("\n  \""); pos != std::string::npos; pos = text.find("\n  \"", pos + 1)) {
      keys.push_back(text.substr(pos + 4, text.find('"', pos + 4) - pos - 4));
    }
    EXPECT_EQ(keys, c.keys) << c.name;
    auto record = readBackup(files, *id);
    ASSERT_TRUE(record.has_value()) << c.name;
    EXPECT_EQ(record->existed, c.existed) << c.name;
    EXPECT_EQ(record->path, c.target) << c.name;
    EXPECT_EQ(record->deletePath, c.deletePath) << c.name;
  }
}

TEST_F(BackupFixture, UnreadableTargetWritesNoRecord) {
  std::filesystem::create_directories(work.file("folder"));
  // A folder cannot be read as a file, so the call fails and the backups folder must stay empty.
  auto id = createFileBackup(files, work.file("folder"));
  EXPECT_FALSE(id.has_value());
  EXPECT_TRUE(std::filesystem::is_empty(data.file("backups")));
}

TEST_F(BackupFixture, UnsafeIdentifiersNeverReachTheDisk) {
  // A well-formed record sits where "../x" would lead if it were followed.
  data.write("x.json", R"({"id": "../x", "path": "/p", "existed": false, "createdAt": "t"})");
  data.write("backups/a.json", R"({"id": "a", "path": "/p", "existed": false, "createdAt": "t"})");
  for (const std::string& id :
       std::vector<std::string>{"../x", "..", "..abc", "a/b", "a\\b", "c:x", "/etc/passwd", std::string("a\0", 2)}) {
    auto record = readBackup(files, id);
    ASSERT_FALSE(record.has_value()) << id;
    EXPECT_EQ(record.error().message, "invalid backupId") << id;
  }
}

TEST_F(BackupFixture, ReadFailures) {
  // The file name and the id stored inside differ, which gives the mismatch error.
  data.write("backups/1-other.json", R"({"id": "1-someone", "path": "/p", "existed": false, "createdAt": "t"})");
  data.write("backups/1-broken.json", "{not json");
  data.write("backups/1-kind.json", R"({"id": "1-kind", "existed": "yes"})");
  auto missing = readBackup(files, "1-missing");
  ASSERT_FALSE(missing.has_value());
  // A missing record must be reported as a not-found error, not as a parse failure.
  EXPECT_TRUE(platform::isNotFound(missing.error())) << missing.error().message;
  EXPECT_EQ(readBackup(files, "1-other").error().message, "backupId mismatch");
  EXPECT_FALSE(readBackup(files, "1-broken").has_value());
  EXPECT_FALSE(readBackup(files, "1-kind").has_value());
}

// A member of the wrong kind is refused with its name; absent or null ones
// stay empty; unknown ones are passed over.
TEST_F(BackupFixture, RecordFieldRules) {
  struct Case {
    const char* text;
    // An empty error text means the case must read successfully.
    const char* error;  // empty: read
    const char* path;
    bool existed;
  } cases[] = {
      {R"({"id":"1-r","path":"/p","existed":true,"other":[1]})", "", "/p", true},
      {R"({"id":"1-r","path":null,"deletePath":null,"existed":null,"content64":null,"createdAt":null})", "", "", false},
      {R"({"id":"1-r"})", "", "", false},
      {R"({"id":"1-r","path":5})", "invalid backup record: path must be a string", "", false},
      {R"({"id":"1-r","deletePath":false})", "invalid backup record: deletePath must be a string", "", false},
      {R"({"id":"1-r","content64":[]})", "invalid backup record: content64 must be a string", "", false},
      {R"({"id":"1-r","createdAt":{}})", "invalid backup record: createdAt must be a string", "", false},
      {R"({"id":1})", "invalid backup record: id must be a string", "", false},
      {R"({"id":"1-r","existed":"yes"})", "invalid backup record: existed must be a boolean", "", false},
      {R"({"id":"1-r","existed":1})", "invalid backup record: existed must be a boolean", "", false},
      {R"({"id":"1-r","existed":"x","path":5})", "invalid backup record: path must be a string", "", false},
      {R"(["1-r"])", "invalid backup record: not an object", "", false},
      {R"(null)", "invalid backup record: not an object", "", false},
  };
  for (const auto& c : cases) {
    data.write("backups/1-r.json", c.text);
    auto record = readBackup(files, "1-r");
    if (*c.error) {
      ASSERT_FALSE(record.has_value()) << c.text;
      EXPECT_EQ(record.error().message, c.error) << c.text;
      continue;
    }
    ASSERT_TRUE(record.has_value()) << c.text << ": " << record.error().message;
    EXPECT_EQ(record->path, c.path) << c.text;
    EXPECT_EQ(record->existed, c.existed) << c.text;
    // No success case holds a non-null deletePath or content64, so both stay empty.
    EXPECT_EQ(record->deletePath, "") << c.text;
    EXPECT_EQ(record->content64, "") << c.text;
  }
}

}  // namespace
}  // namespace havrel
