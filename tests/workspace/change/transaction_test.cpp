/*
 * Tests the engine that commits prepared file operations as one transaction, plus the precondition
 * check run before it. Each test makes a TransactionFixture, prepares operations with
 * writeOperation or deleteOperation against what the targets hold at that moment, and calls
 * commitPreparedFileTransaction. A result is read from the success map, or from the map a
 * FileTransactionError carries, via transactionMap. Failures are forced by swapping
 * fx.files.replaceStep or restoreStep for lambdas that fail on chosen targets. The tests then
 * check target contents, the stored journal's state and evidence codes, and the staged and backup
 * copies under the data folder.
 */
#include <filesystem>

#include "workspace/change/commit_engine.h"
#include "workspace/change/multi_file_tools.h"
#include "workspace/change/transaction_conflicts.h"
#include "workspace/change/transaction_support.h"

namespace havrel {
namespace {

using testing::evidenceCodes;
using testing::textAt;
using testing::textsAt;
using testing::TransactionFixture;
using testing::deleteOperation;
using testing::writeOperation;

// Collects every entry under folder, at any depth, whose file name contains ".havrel-". The tests
// expect none to be left behind after a commit.
std::vector<std::string> leftoverTemporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.path().filename().string().find(".havrel-") != std::string::npos) found.push_back(e.path().string());
  return found;
}

// The operations are given as b then a, and a's parent folders do not exist yet. The result lists
// files in the given order, while appliedPaths and the evidence follow path order.
TEST(CommitEngine, CommitsInPathOrderAndKeepsEverythingOnDisk) {
  TransactionFixture fx;
  std::string b = fx.work.write("b.txt", "old b");
  std::string a = fx.work.file("a-new/folder/a.txt");
  auto result = commitPreparedFileTransaction(fx.files, {writeOperation(b, 0, "new b"), writeOperation(a, 1, "new a")}, "");
  ASSERT_TRUE(result) << result.error().text();

  EXPECT_EQ(textAt(*result, "state"), "committed");
  EXPECT_EQ(textAt(*result, "undoOf"), "");
  std::string id = textAt(*result, "transactionId");
  EXPECT_EQ(textAt(*result, "id"), id);
  EXPECT_TRUE(id.starts_with("tx-")) << id;
  const auto& files = result->at("files").asArray();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].find("path")->asString(), b);  // given order
  EXPECT_EQ(files[1].find("path")->asString(), a);
  // a did not exist when prepared, so writeOperation gave it the empty text as beforeHash.
  EXPECT_EQ(*files[1].find("beforeHash"), Json(""));
  EXPECT_EQ(*files[0].find("applied"), Json());
  // Both paths share the work folder, and "a-new/..." sorts before "b.txt", so a is applied before
  // b even though it was given second.
  EXPECT_EQ(textsAt(result->at("commit"), "appliedPaths"), (std::vector<std::string>{a, b}));  // path order

  EXPECT_EQ(fx.work.read("b.txt"), "new b");
  EXPECT_EQ(fx.work.read("a-new/folder/a.txt"), "new a");
  EXPECT_TRUE(leftoverTemporaries(fx.work.path()).empty());

  FileTransactionJournal journal = testing::storedJournal(fx.files, id);
  EXPECT_EQ(transactionStateText(journal.state), "committed");
  // One staging_prepared entry, then one path_applied per target, then commit_verified.
  // evidence[1] is the first applied path, which is a.
  EXPECT_EQ(evidenceCodes(journal),
            (std::vector<std::string>{"staging_prepared", "path_applied", "path_applied", "commit_verified"}));
  EXPECT_EQ(journal.evidence[1].find("path")->asString(), a);
  // The first evidence entry carries the journal's creation time.
  EXPECT_EQ(journal.evidence[0].find("at")->asString(), journal.createdAt);

  // Copies are named by the given position: 0 is b's.
  std::string folder = fx.data.path() + "/transactions/" + id;
  // Copies are named by the given index in four digits. Index 0 is b and index 1 is a.
  EXPECT_EQ(fx.data.read("transactions/" + id + "/staged/0000.after"), "new b");
  EXPECT_EQ(fx.data.read("transactions/" + id + "/staged/0001.after"), "new a");
  EXPECT_EQ(fx.data.read("transactions/" + id + "/backups/0000.before"), "old b");
  // Only targets that existed get a backup, and a was new, so no 0001.before exists.
  EXPECT_FALSE(std::filesystem::exists(folder + "/backups/0001.before"));
  // Their modes are a POSIX fact: transaction_posix_test.cpp.
  EXPECT_TRUE(leftoverTemporaries(folder).empty());

  // Declared key order in the file; no undoOf for a normal transaction.
  std::string text = fx.data.read("transactions/" + id + "/journal.json");
  // The journal is printed with a two-space indent, and its keys appear in declared order.
  EXPECT_TRUE(text.starts_with("{\n  \"id\": \"" + id + "\",\n  \"state\": \"committed\",\n  \"createdAt\"")) << text;
  EXPECT_EQ(text.find("undoOf"), std::string::npos);
  EXPECT_LT(text.find("\"updatedAt\""), text.find("\"operations\""));
  EXPECT_LT(text.find("\"existedBefore\""), text.find("\"beforeHash\""));
  EXPECT_LT(text.find("\"afterBytes\""), text.find("\"stagedFile\""));
  EXPECT_LT(text.find("\"rollback\""), text.find("\"conflicts\""));
  // The journal file has no trailing newline.
  EXPECT_NE(text.back(), '\n');
}

// Covers two cases: a target edited after preparation, and a target that was absent at preparation
// but appears before the commit. The expected hash is the one taken at preparation, or the empty
// text when the file was absent.
TEST(CommitEngine, TargetChangedAfterPreparationIsAConflict) {
  struct Case {
    const char* name;
    bool existsAtPreparation;
  } cases[] = {{"edited", true}, {"appeared", false}};
  for (const auto& c : cases) {
    TransactionFixture fx;
    std::string path = fx.work.file("t.txt");
    std::string other = fx.work.write("other.txt", "other");
    if (c.existsAtPreparation) fx.work.write("t.txt", "prepared");
    auto ops = std::vector{writeOperation(other, 0, "other new"), writeOperation(path, 1, "mine")};
    std::string expected = c.existsAtPreparation ? hashFileBytes("prepared") : "";
    // Runs after writeOperation took its hashes, so what t.txt now holds differs from what was
    // prepared.
    fx.work.write("t.txt", "someone else's");

    auto result = commitPreparedFileTransaction(fx.files, ops, "");
    ASSERT_FALSE(result) << c.name;
    JsonMap map = testing::transactionMap(result);
    EXPECT_EQ(textAt(map, "state"), "rolled_back") << c.name;
    EXPECT_EQ(textAt(map, "error"), "target changed after transaction preflight");
    const auto& conflicts = map.at("conflicts").asArray();
    ASSERT_EQ(conflicts.size(), 1u) << c.name;
    EXPECT_EQ(conflicts[0].find("code")->asString(), "content_conflict");
    EXPECT_EQ(conflicts[0].find("path")->asString(), path);
    EXPECT_EQ(conflicts[0].find("expectedHash")->asString(), expected) << c.name;
    EXPECT_EQ(conflicts[0].find("actualHash")->asString(), hashFileBytes("someone else's"));
    EXPECT_EQ(fx.work.read("t.txt"), "someone else's");
    EXPECT_EQ(fx.work.read("other.txt"), "other");
    // other.txt sorts before t.txt, yet it keeps its old content and restoredPaths is empty, so
    // the conflict on t.txt stops the commit with nothing to restore.
    EXPECT_EQ(textAt(map.at("commit").asMap(), "failedPath"), path);
    EXPECT_TRUE(textsAt(map.at("rollback"), "restoredPaths").empty());
  }
}

// The given order is c, a, b, and the path order is a, b, c. So a is replaced, b fails, c is never
// touched, and rollback restores only a.
TEST(CommitEngine, FailedReplaceRestoresTheTargetsBeforeIt) {
  TransactionFixture fx;
  std::string a = fx.work.write("a", "old a"), b = fx.work.write("b", "old b"), c = fx.work.write("c", "old c");
  // Every target except b goes through the normal replaceTransactionFile.
  fx.files.replaceStep = [&](const std::string& source, const std::string& target) -> Status {
    if (target == b) return fail("disk full");
    return replaceTransactionFile(source, target);
  };
  auto result = commitPreparedFileTransaction(
      fx.files, {writeOperation(c, 0, "new c"), writeOperation(a, 1, "new a"), writeOperation(b, 2, "new b")}, "");
  ASSERT_FALSE(result);
  JsonMap map = testing::transactionMap(result);
  EXPECT_EQ(textAt(map, "state"), "rolled_back");
  EXPECT_EQ(textAt(map, "error"), "disk full");
  // The failing step's message becomes both the carried error field and the error text.
  EXPECT_EQ(result.error().text(), "disk full");
  EXPECT_EQ(textAt(map.at("commit").asMap(), "failedPath"), b);
  EXPECT_EQ(textsAt(map.at("commit"), "appliedPaths"), std::vector<std::string>{a});
  EXPECT_EQ(textsAt(map.at("rollback"), "restoredPaths"), std::vector<std::string>{a});
  EXPECT_TRUE(textsAt(map.at("rollback"), "failedPaths").empty());
  EXPECT_EQ(fx.work.read("a"), "old a");
  EXPECT_EQ(fx.work.read("b"), "old b");
  EXPECT_EQ(fx.work.read("c"), "old c");
  auto journal = testing::storedJournal(fx.files, textAt(map, "id"));
  EXPECT_EQ(transactionStateText(journal.state), "rolled_back");
  EXPECT_EQ(evidenceCodes(journal).back(), "replace_failed");
}

// In path order a, b, c, the replace of c fails after a and b were applied. restoreStep then fails
// every time, so the state is recovery_required.
TEST(CommitEngine, FailedRestoreNeedsRecovery) {
  TransactionFixture fx;
  std::string a = fx.work.write("a", "old a"), b = fx.work.file("b"), c = fx.work.write("c", "old c");
  fx.files.replaceStep = [&](const std::string& source, const std::string& target) -> Status {
    if (target == c) return fail("device gone");
    return replaceTransactionFile(source, target);
  };
  fx.files.restoreStep = [&](const std::string&, const std::string&) -> Status { return fail("still gone"); };
  auto result = commitPreparedFileTransaction(
      fx.files, {writeOperation(a, 0, "new a"), writeOperation(b, 1, "new b"), writeOperation(c, 2, "new c")}, "");
  ASSERT_FALSE(result);
  JsonMap map = testing::transactionMap(result);
  EXPECT_EQ(textAt(map, "state"), "recovery_required");
  // b did not exist: its rollback is a removal, which needs no restore.
  EXPECT_EQ(textsAt(map.at("rollback"), "restoredPaths"), std::vector<std::string>{b});
  // a existed, so it needs a restore from its backup, and that restore fails. a therefore stays
  // "new a", and its backup is kept on disk.
  EXPECT_EQ(textsAt(map.at("rollback"), "failedPaths"), std::vector<std::string>{a});
  EXPECT_EQ(fx.work.read("a"), "new a");
  EXPECT_FALSE(std::filesystem::exists(b));
  auto journal = testing::storedJournal(fx.files, textAt(map, "id"));
  EXPECT_EQ(transactionStateText(journal.state), "recovery_required");
  EXPECT_EQ(fx.data.read("transactions/" + journal.id + "/backups/0000.before"), "old a");  // kept for recovery
}

// The prepared order is b's delete (index 0), then a's write (index 1). In path order a comes
// first, and replacing a removes b before b's delete runs.
TEST(CommitEngine, DeleteOfAVanishedTargetCountsAsApplied) {
  TransactionFixture fx;
  std::string a = fx.work.write("a", "old a"), b = fx.work.write("b", "doomed");
  // Replacing a (first in path order) makes b vanish before its deletion.
  fx.files.replaceStep = [&](const std::string& source, const std::string& target) -> Status {
    // Runs on every replace. Here only a goes through this step.
    std::filesystem::remove(b);
    return replaceTransactionFile(source, target);
  };
  auto result = commitPreparedFileTransaction(fx.files, {deleteOperation(b, 0), writeOperation(a, 1, "new a")}, "");
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(textAt(*result, "state"), "committed");
  EXPECT_EQ(textsAt(result->at("commit"), "appliedPaths"), (std::vector<std::string>{a, b}));
  // b's backup was taken while staging, before the replace removed b, so it still holds "doomed".
  EXPECT_EQ(fx.data.read("transactions/" + textAt(*result, "id") + "/backups/0000.before"), "doomed");
}

// An empty operation list is refused with a plain error that carries no map, and the transactions
// folder is never created.
TEST(CommitEngine, RefusesBeforeTouchingTargets) {
  TransactionFixture fx;
  auto empty = commitPreparedFileTransaction(fx.files, {}, "");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text(), "file transaction requires operations");
  EXPECT_EQ(transactionResultOf(empty.error()), nullptr);
  EXPECT_FALSE(std::filesystem::exists(fx.data.path() + "/transactions"));

  std::string t = fx.work.write("t", "old");
  PreparedFileOperation op = writeOperation(t, 0, "new");
  // The staged content no longer matches afterHash. The commit is rolled back with the target
  // unchanged.
  op.operation.afterHash = hashFileBytes("something else");
  auto mismatch = commitPreparedFileTransaction(fx.files, {op}, "");
  JsonMap map = testing::transactionMap(mismatch);
  EXPECT_EQ(textAt(map, "state"), "rolled_back");
  EXPECT_EQ(textAt(map, "error"), "staged content hash mismatch");
  EXPECT_EQ(fx.work.read("t"), "old");
}

// Checks filePreconditionConflict against an entry's expected fields. Each case either yields no
// conflict, or yields exactly the conflict that contentConflict builds from the listed message and
// hashes.
TEST(CommitEngine, PreconditionTable) {
  const std::string path = "/x/t";
  const std::string hash = hashFileBytes("abc");
  // The hash with a leading blank and a trailing tab, upper-cased. It must still count as a match,
  // so the comparison trims blanks and ignores case.
  std::string upperSpaced = " " + hash + "\t";
  for (auto& ch : upperSpaced) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  struct Case {
    const char* name;
    bool exists;
    JsonMap entry;
    const char* message;  // nullptr: no conflict
    std::string expectedHash;
    std::string actualHash;
  } cases[] = {
      {"no precondition", true, {}, nullptr, "", ""},
      {"hash matches", true, {{"expectedHash", hash}}, nullptr, "", ""},
      {"upper case with blanks", true, {{"expectedHash", upperSpaced}}, nullptr, "", ""},
      {"snake case", true, {{"expected_hash", hash}}, nullptr, "", ""},
      {"wrong hash", true, {{"expectedHash", "ab12"}}, "target hash does not match expectedHash", "ab12", hash},
      {"hash of missing file", false, {{"expectedHash", hash}}, "target hash does not match expectedHash", hash, ""},
      {"missing as expected", false, {{"expectedMissing", true}}, nullptr, "", ""},
      {"snake case missing", true, {{"expected_missing", true}}, "target was expected to be missing", "", hash},
      {"missing only as boolean", true, {{"expectedMissing", "true"}}, nullptr, "", ""},
      {"missing and hash", false, {{"expectedMissing", true}, {"expectedHash", hash}},
       "target hash does not match expectedHash", hash, ""},
  };
  for (const auto& c : cases) {
    // The arguments are the path, its current content "abc", whether it exists, and the entry's
    // fields. For a missing file the actual hash is the empty text.
    auto conflict = filePreconditionConflict(path, "abc", c.exists, c.entry);
    if (!c.message) {
      EXPECT_FALSE(conflict.has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(conflict.has_value()) << c.name;
    // The "missing only as boolean" case shows that expectedMissing counts only as a real true,
    // and the "missing and hash" case shows that the hash check still applies when both are given.
    EXPECT_EQ(*conflict, contentConflict(path, c.expectedHash, c.actualHash, c.message)) << c.name;
    EXPECT_EQ(textAt(*conflict, "code"), "content_conflict");
  }
}

}  // namespace
}  // namespace havrel
