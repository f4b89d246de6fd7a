/*
 * Tests fsWriteMany, which writes several files as one transaction, through a TransactionFixture
 * that supplies a work folder, a data folder and the file service fx.files. A call that passes its
 * checks returns a transaction result in state "committed", with per-file byte counts and hashes
 * and an operations list that names each staged file. A refused precondition (the same file twice,
 * expectedMissing, a stale expectedHash) returns an error that carries a "rejected" transaction
 * map with one conflict. Malformed arguments return plain errors with no such map. Every refusal
 * must leave the files as they were and must not create the transactions folder under the data
 * folder.
 */
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/file_system.h"
#include "workspace/change/multi_file_tools.h"
#include "workspace/change/transaction_support.h"

namespace havrel {
namespace {

using testing::entry;
using testing::textAt;
using testing::TransactionFixture;

TEST(WriteMany, CreatesAndOverwritesAsOneTransaction) {
  TransactionFixture fx;
  std::string kept = fx.work.write("kept.txt", "old");
  std::string created = fx.work.file("deep/new/created.txt");
  // The first entry is guarded by the hash of the bytes it holds now. The second is guarded by
  // expectedMissing and lies under folders that do not exist yet, so the commit has to create
  // them.
  auto result = fsWriteMany(fx.files, testing::fileArgs({entry(kept, "newer", {{"expectedHash", hashFileBytes("old")}}),
                                                       entry(created, "", {{"expectedMissing", true}})}));
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(textAt(*result, "state"), "committed");
  EXPECT_EQ(result->at("total"), Json(2));
  EXPECT_EQ(result->at("transactional"), Json(true));
  const auto& files = result->at("files").asArray();
  // "newer" is 5 bytes, and the created file is empty, so its count is 0.
  EXPECT_EQ(*files[0].find("bytes"), Json(5));
  EXPECT_EQ(*files[0].find("afterHash"), Json(hashFileBytes("newer")));
  EXPECT_EQ(*files[1].find("bytes"), Json(0));
  // A file that did not exist has an empty beforeHash, and its staged copy is named from its
  // index, "0001.after". It carries no "delete" key because it is written, not removed.
  const Json& createdOp = result->at("operations").asArray()[1];
  EXPECT_EQ(*createdOp.find("index"), Json(1));
  EXPECT_EQ(*createdOp.find("existedBefore"), Json(false));
  EXPECT_EQ(*createdOp.find("beforeHash"), Json(""));
  EXPECT_EQ(*createdOp.find("stagedFile"), Json("0001.after"));
  EXPECT_EQ(createdOp.find("delete"), nullptr);
  EXPECT_EQ(fx.work.read("kept.txt"), "newer");
  EXPECT_TRUE(std::filesystem::exists(created));
}

TEST(WriteMany, RefusalsCarryTheConflictAndTouchNothing) {
  TransactionFixture fx;
  std::string t = fx.work.write("t.txt", "current");
  std::string other = fx.work.file("other.txt");
  std::string hash = hashFileBytes("current");
  struct Case {
    const char* name;
    JsonArray files;
    const char* code;
    const char* message;
    std::string expectedHash;
  } cases[] = {
      {"same file spelled twice",
       {entry(other, "x"), entry(t, "a"), entry(fx.work.path() + "/sub/../t.txt", "b")},
       "duplicate_target", "multiple operations target the same file", ""},
      {"expected missing", {entry(other, "x"), entry(t, "a", {{"expectedMissing", true}})}, "content_conflict",
       "target was expected to be missing", ""},
      {"stale hash", {entry(t, "a", {{"expectedHash", hashFileBytes("before")}}), entry(other, "x")},
       "content_conflict", "target hash does not match expectedHash", hashFileBytes("before")},
  };
  for (auto& c : cases) {
    auto result = fsWriteMany(fx.files, testing::fileArgs(c.files));
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().text(), c.message) << c.name;
    JsonMap map = testing::transactionMap(result);
    EXPECT_EQ(textAt(map, "state"), "rejected") << c.name;
    // Both ids are empty because the call is refused before any transaction starts.
    EXPECT_EQ(textAt(map, "transactionId"), "");
    EXPECT_EQ(textAt(map, "id"), "");
    EXPECT_EQ(textAt(map, "error"), c.message);
    EXPECT_EQ(map.at("commit"), Json(JsonMap{{"appliedPaths", JsonArray{}}}));
    EXPECT_EQ(map.at("rollback"), Json(JsonMap{{"restoredPaths", JsonArray{}}, {"failedPaths", JsonArray{}}}));
    const auto& conflicts = map.at("conflicts").asArray();
    ASSERT_EQ(conflicts.size(), 1u) << c.name;
    EXPECT_EQ(conflicts[0].find("code")->asString(), c.code) << c.name;
    EXPECT_EQ(conflicts[0].find("path")->asString(), t) << c.name;
    // Only content conflicts carry hashes. expectedHash is the one the caller gave, and it is
    // empty for expectedMissing; actualHash is the hash of "current".
    if (std::string(c.code) == "content_conflict") {
      EXPECT_EQ(conflicts[0].find("expectedHash")->asString(), c.expectedHash) << c.name;
      EXPECT_EQ(conflicts[0].find("actualHash")->asString(), hash) << c.name;
    }
  }
  EXPECT_EQ(fx.work.read("t.txt"), "current");
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_FALSE(std::filesystem::exists(fx.data.path() + "/transactions"));
}

// The third entry has no usable string "content": it is absent, under a misspelled key, null, a
// list or an object. Each form is refused before anything is written, and the error names the
// entry by its zero-based index, 2.
TEST(WriteMany, AnItemWithoutContentRefusesTheWholeCall) {
  TransactionFixture fx;
  std::string first = fx.work.write("first.txt", "one");
  std::string second = fx.work.write("second.txt", "two");
  std::string missing = fx.work.file("missing.txt");
  struct Case {
    const char* name;
    JsonMap item;  // the third file's entry
  } cases[] = {
      {"absent", JsonMap{{"path", Json(missing)}}},
      {"misspelled", JsonMap{{"path", Json(missing)}, {"contents", Json("x")}}},
      {"null", JsonMap{{"path", Json(missing)}, {"content", Json()}}},
      {"a list", JsonMap{{"path", Json(missing)}, {"content", Json(JsonArray{})}}},
      {"an object", JsonMap{{"path", Json(missing)}, {"content", Json(JsonMap{})}}},
  };
  for (const auto& c : cases) {
    auto result = fsWriteMany(fx.files, testing::fileArgs({entry(first, "1"), entry(second, "2"), c.item}));
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().text(), "file 2: content is required") << c.name;
    // Without a transaction map the error is a plain validation error, not a refusal of a
    // transaction.
    EXPECT_EQ(transactionResultOf(result.error()), nullptr) << c.name;
  }
  EXPECT_EQ(fx.work.read("first.txt"), "one");
  EXPECT_EQ(fx.work.read("second.txt"), "two");
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(std::filesystem::exists(fx.data.path() + "/transactions"));
}

TEST(WriteMany, MalformedRequestsArePlainErrors) {
  TransactionFixture fx;
  std::string ok = fx.work.file("ok.txt");
  fx.work.write("folder/inside.txt", "x");
  JsonArray thirteen;
  for (int i = 0; i < 13; ++i) thirteen.push_back(Json(5));  // counted before any entry is looked at
  struct Case {
    const char* name;
    JsonMap args;
    std::string message;
  } cases[] = {
      {"absent", {}, "files must be a non-empty array"},
      {"object", {{"files", JsonMap{{"path", ok}}}}, "files must be a non-empty array"},
      {"empty", testing::fileArgs({}), "files must be a non-empty array"},
      {"thirteen", testing::fileArgs(thirteen), "fs.write_many supports at most 12 files per call"},
      {"third not an object", testing::fileArgs({entry(ok, "a"), entry(fx.work.file("b"), "b"), Json("c")}),
       "file 2 must be an object"},
      {"blank path", testing::fileArgs({entry(ok, "a"), entry("  ", "b")}), "file 1: path is required"},
  };
  for (const auto& c : cases) {
    auto result = fsWriteMany(fx.files, c.args);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().text(), c.message) << c.name;
    EXPECT_EQ(transactionResultOf(result.error()), nullptr) << c.name;
  }
  // A target that is a folder fails with a message that names it, and ok.txt, listed before it, is
  // still not created.
  auto folder = fsWriteMany(fx.files, testing::fileArgs({entry(ok, "a"), entry(fx.work.file("folder"), "b")}));
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.error().text().find(fx.work.file("folder")), std::string::npos) << folder.error().text();
  EXPECT_FALSE(std::filesystem::exists(ok));
  EXPECT_FALSE(std::filesystem::exists(fx.data.path() + "/transactions"));
}

// Every writer reads the two counters, then writes both incremented under
// expectedHash. Each call commits or is refused as a content conflict, and
// the counters end at exactly the number of commits: no update is lost.
TEST(WriteMany, ParallelWritersNeverLoseAnUpdate) {
  TransactionFixture fx;
  std::string a = fx.work.write("a", "0"), b = fx.work.write("b", "0");
  std::atomic<int> commits{0};
  std::atomic<int> unexpected{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&] {
      for (int round = 0; round < 8; ++round) {
        // Both counters are read without a lock, so another writer may commit between this read
        // and the call, which makes the expectedHash stale and the call a content conflict.
        std::string va = *platform::readWholeFile(a), vb = *platform::readWholeFile(b);
        auto result = fsWriteMany(
            fx.files, testing::fileArgs({entry(a, std::to_string(std::stoi(va) + 1), {{"expectedHash", hashFileBytes(va)}}),
                                       entry(b, std::to_string(std::stoi(vb) + 1), {{"expectedHash", hashFileBytes(vb)}})}));
        if (result) {
          ++commits;
          continue;
        }
        const JsonMap* map = transactionResultOf(result.error());
        // The only refusal counted as expected is a single content_conflict, in state "rejected"
        // or "rolled_back".
        bool conflict = map && map->at("conflicts").asArray().size() == 1 &&
                        map->at("conflicts").asArray()[0].find("code")->asString() == "content_conflict" &&
                        (textAt(*map, "state") == "rejected" || textAt(*map, "state") == "rolled_back");
        if (!conflict) ++unexpected;
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(unexpected.load(), 0);
  EXPECT_GT(commits.load(), 0);
  // Both counters start at "0" and each commit raises both by one. Of the 32 attempts (4 writers ×
  // 8 rounds), if 11 commit, both files must read "11".
  EXPECT_EQ(fx.work.read("a"), std::to_string(commits.load()));
  EXPECT_EQ(fx.work.read("b"), std::to_string(commits.load()));
}

}  // namespace
}  // namespace havrel
