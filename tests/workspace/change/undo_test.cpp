/*
 * Tests fsUndo in its two modes: reversing a committed multi-file transaction by transactionId,
 * and restoring a single-file backup record by backupId. Transactions come from fsWriteMany
 * through committedWrite, and backups from fsWrite, fsDelete and fsMove. Errors are read from the
 * map they carry through transactionMap. The cases cover a reversal and the undo of that reversal,
 * refusal when targets changed since the transaction, refusal for uncommitted transactions,
 * identifier checks, and backup records that can be restored more than once.
 */
#include <filesystem>

#include "support/system_texts.h"
#include "workspace/change/multi_file_tools.h"
#include "workspace/change/single_file_edits.h"
#include "workspace/change/transaction_support.h"

namespace havrel {
namespace {

using testing::entry;
using testing::textAt;
using testing::TransactionFixture;

// Returns the new transaction's id. On failure it records a test failure and returns the empty
// text.
std::string committedWrite(FileTransactions& files, JsonArray entries) {
  auto result = fsWriteMany(files, testing::fileArgs(std::move(entries)));
  EXPECT_TRUE(result) << (result ? "" : result.error().text());
  return result ? textAt(*result, "transactionId") : "";
}

ToolResult undo(FileTransactions& files, const std::string& id) { return fsUndo(files, JsonMap{{"transactionId", id}}); }

// Gathers the conflict paths from the carried map, checking that each conflict is a
// content_conflict with the undo's message.
std::vector<std::string> conflictPaths(const ToolResult& result) {
  std::vector<std::string> paths;
  JsonMap map = testing::transactionMap(result);
  for (const auto& c : map.at("conflicts").asArray()) {
    EXPECT_EQ(c.find("code")->asString(), "content_conflict");
    EXPECT_EQ(c.find("message")->asString(), "target changed after the original transaction");
    paths.push_back(c.find("path")->asString());
  }
  return paths;
}

// The reversal writes kept back to "before" and deletes created. A second undo of the first
// transaction is refused, and undoing the reversal restores both files.
TEST(Undo, ReversesUndoesTheUndoAndRefusesASecondUndo) {
  TransactionFixture fx;
  std::string kept = fx.work.write("kept.txt", "before");
  std::string created = fx.work.file("made/created.txt");
  std::string first = committedWrite(fx.files, {entry(kept, "after"), entry(created, "brand new")});

  // Blanks around the id are trimmed before lookup.
  auto reversed = undo(fx.files, "  " + first + " ");
  ASSERT_TRUE(reversed) << reversed.error().text();
  EXPECT_EQ(textAt(*reversed, "state"), "committed");
  EXPECT_EQ(textAt(*reversed, "undoOf"), first);
  EXPECT_EQ(fx.work.read("kept.txt"), "before");
  EXPECT_FALSE(std::filesystem::exists(created));
  // Operation 1 deletes created. It has no staged file, but it backs the file up as 0001.before,
  // and the redo below recreates the file from that backup.
  const Json& deleteOp = reversed->at("operations").asArray()[1];
  EXPECT_EQ(*deleteOp.find("delete"), Json(true));
  EXPECT_EQ(deleteOp.find("stagedFile"), nullptr);
  EXPECT_EQ(*deleteOp.find("backupFile"), Json("0001.before"));
  std::string reverseId = textAt(*reversed, "id");
  EXPECT_EQ(testing::storedJournal(fx.files, reverseId).undoOf, first);
  // The undone journal stays as it was.
  EXPECT_EQ(transactionStateText(testing::storedJournal(fx.files, first).state), "committed");

  auto again = undo(fx.files, first);
  ASSERT_FALSE(again);
  EXPECT_EQ(textAt(testing::transactionMap(again), "state"), "rejected");
  // Both targets no longer hold what the first transaction left: kept is "before" and created is
  // gone. Both are reported as conflicts, in the given order.
  EXPECT_EQ(conflictPaths(again), (std::vector<std::string>{kept, created}));

  // Undoing the undo recreates the deleted file from the reverse transaction's own backup.
  auto redo = fsUndo(fx.files, JsonMap{{"transaction_id", reverseId}});
  ASSERT_TRUE(redo) << redo.error().text();
  EXPECT_EQ(textAt(*redo, "undoOf"), reverseId);
  EXPECT_EQ(fx.work.read("kept.txt"), "after");
  EXPECT_EQ(fx.work.read("made/created.txt"), "brand new");
}

// a and b are created and c is rewritten. Afterwards b is edited by hand and c is removed.
TEST(Undo, AnEditedTargetRefusesTheWholeUndo) {
  TransactionFixture fx;
  std::string a = fx.work.file("a"), b = fx.work.file("b"), c = fx.work.write("c", "c0");
  std::string id = committedWrite(fx.files, {entry(a, "a1"), entry(b, "b1"), entry(c, "c1")});
  fx.work.write("b", "edited by hand");
  std::filesystem::remove(c);
  auto result = undo(fx.files, id);
  ASSERT_FALSE(result);
  // Only the changed targets are listed. a still matches, yet the whole undo is refused, so a is
  // left as "a1".
  EXPECT_EQ(conflictPaths(result), (std::vector<std::string>{b, c}));
  auto conflicts = testing::transactionMap(result).at("conflicts").asArray();
  EXPECT_EQ(*conflicts[0].find("expectedHash"), Json(hashFileBytes("b1")));
  EXPECT_EQ(*conflicts[0].find("actualHash"), Json(hashFileBytes("edited by hand")));
  // The removed file's actual hash is the empty text.
  EXPECT_EQ(*conflicts[1].find("actualHash"), Json(""));
  EXPECT_EQ(fx.work.read("a"), "a1");  // unchanged targets stay as they are too
}

// Every replace fails, so fsWriteMany leaves a rolled_back transaction whose id is only in the
// carried map.
TEST(Undo, OnlyCommittedTransactionsCanBeUndone) {
  TransactionFixture fx;
  std::string t = fx.work.write("t", "old");
  fx.files.replaceStep = [](const std::string&, const std::string&) -> Status { return fail("no"); };
  auto failed = fsWriteMany(fx.files, testing::fileArgs({entry(t, "new")}));
  std::string id = textAt(testing::transactionMap(failed), "id");
  ASSERT_EQ(textAt(testing::transactionMap(failed), "state"), "rolled_back");
  auto result = undo(fx.files, id);
  ASSERT_FALSE(result);
  JsonMap map = testing::transactionMap(result);
  EXPECT_EQ(textAt(map, "error"), "only committed transactions can be undone");
  const Json& conflict = map.at("conflicts").asArray().at(0);
  EXPECT_EQ(*conflict.find("code"), Json("transaction_not_committed"));
  // The conflict concerns the whole transaction, so its path is empty.
  EXPECT_EQ(*conflict.find("path"), Json(""));
}

TEST(Undo, IdentifierErrors) {
  TransactionFixture fx;
  // The journal of a transaction that never was, in a folder not made yet.
  const std::string notFound = testing::notFoundText(fx.data.file("transactions/tx-1-nothing/journal.json"));
  struct Case {
    JsonMap args;
    std::string message;  // empty: the file system's not-found text
  } cases[] = {
      {{{"transactionId", "   "}}, "backupId is required"},
      {{}, "backupId is required"},
      {{{"transactionId", "a/b"}}, "invalid transactionId"},
      {{{"transactionId", "..tx"}}, "invalid transactionId"},
      {{{"transactionId", "c:x"}}, "invalid transactionId"},
      {{{"transaction_id", "a\\b"}}, "invalid transactionId"},
      {{{"transactionId", "tx-1-nothing"}}, ""},
  };
  // Blank or absent ids are refused with the message shown. A slash, a backslash, a leading "..",
  // or a colon makes an id invalid. A well-formed id with no journal fails with the file system's
  // not-found text for its journal path.
  for (const auto& c : cases) {
    auto result = fsUndo(fx.files, c.args);
    ASSERT_FALSE(result);
    if (c.message.empty())
      EXPECT_NE(result.error().text().find(notFound), std::string::npos) << result.error().text();
    else
      EXPECT_EQ(result.error().text(), c.message);
  }
  // A journal that names another transaction is not trusted.
  std::string id = committedWrite(fx.files, {entry(fx.work.file("x"), "x")});
  // The copied journal still names the original id, so looking it up under tx-copy fails the id
  // check.
  std::filesystem::copy(fx.data.path() + "/transactions/" + id, fx.data.path() + "/transactions/tx-copy",
                        std::filesystem::copy_options::recursive);
  EXPECT_EQ(undo(fx.files, "tx-copy").error().text(), "transactionId mismatch");
}

std::string backupOf(const ToolResult& result) {
  EXPECT_TRUE(result) << (result ? "" : result.error().text());
  return result ? result->at("backupId").asString() : "";
}

// Each single-file change leaves a backup record that fsUndo restores by id, with blanks around
// the id trimmed.
TEST(Undo, BackupRecordsRestoreWriteDeleteAndMove) {
  TransactionFixture fx;
  std::string created = fx.work.file("created.txt");
  std::string over = fx.work.write("over.txt", "earlier");
  std::string gone = fx.work.write("gone.txt", "kept safe");
  std::string from = fx.work.write("from.txt", "moving"), to = fx.work.file("moved/to.txt");

  std::string createdId = backupOf(fsWrite(fx.files, JsonMap{{"path", created}, {"content", "x"}}));
  // The record is not consumed, so restoring it twice gives the same result both times.
  for (int time = 0; time < 2; ++time) {  // the record stays and can be restored again
    auto restored = fsUndo(fx.files, JsonMap{{"backupId", " " + createdId + " "}});
    ASSERT_TRUE(restored) << restored.error().text();
    // The write created the file, so undoing it deletes the file rather than restoring content.
    EXPECT_EQ(*restored, (JsonMap{{"path", created}, {"backupId", createdId}, {"restored", false}, {"deleted", true}}));
    EXPECT_FALSE(std::filesystem::exists(created));
  }

  std::string overId = backupOf(fsWrite(fx.files, JsonMap{{"path", over}, {"content", "later"}}));
  auto rewritten = fsUndo(fx.files, JsonMap{{"backupId", overId}});
  ASSERT_TRUE(rewritten) << rewritten.error().text();
  // bytes is the length of the restored "earlier", which is 7. removedPath is empty for a plain
  // write.
  EXPECT_EQ(*rewritten, (JsonMap{{"path", over}, {"removedPath", ""}, {"backupId", overId}, {"restored", true},
                                 {"deleted", false}, {"bytes", 7}}));
  EXPECT_EQ(fx.work.read("over.txt"), "earlier");

  std::string goneId = backupOf(fsDelete(fx.files, JsonMap{{"path", gone}}));
  ASSERT_TRUE(fsUndo(fx.files, JsonMap{{"backupId", goneId}}));
  EXPECT_EQ(fx.work.read("gone.txt"), "kept safe");

  std::string movedId = backupOf(fsMove(fx.files, JsonMap{{"path", from}, {"targetPath", to}}));
  auto back = fsUndo(fx.files, JsonMap{{"backupId", movedId}});
  ASSERT_TRUE(back) << back.error().text();
  // Undoing a move removes the target and puts the content back at the source.
  EXPECT_EQ(back->at("removedPath"), Json(to));
  EXPECT_EQ(fx.work.read("from.txt"), "moving");
  EXPECT_FALSE(std::filesystem::exists(to));

  // A backupId that climbs out with ".." is refused.
  EXPECT_EQ(fsUndo(fx.files, JsonMap{{"backupId", "../x"}}).error().text(), "invalid backupId");
}

}  // namespace
}  // namespace havrel
