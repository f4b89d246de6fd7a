// A journal is read leniently: whatever kind a member has, it reads as the
// argument readers would take it, so recovery always gets a journal to act on.
#include "workspace/change/transaction_journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace havrel {
namespace {

using Texts = std::vector<std::string>;

// Any valid JSON that is not an object gets the same message; text that does not parse at all is
// refused too.
TEST(TransactionJournalReading, NotAnObjectIsRefused) {
  for (const char* text : {"[]", "null", "\"journal\"", "5"}) {
    auto journal = parseFileTransactionJournal(text);
    ASSERT_FALSE(journal.has_value()) << text;
    EXPECT_EQ(journal.error().message, "transaction journal is not a JSON object") << text;
  }
  EXPECT_FALSE(parseFileTransactionJournal("{").has_value());
}

// Scalars become text (5 -> "5", 1.5 -> "1.5", false -> "false"), null, arrays and objects read as
// empty text, a bool state is Unknown. Index "3" reads as 3, 2.9 as 2 and 1e300 is held at
// INT64_MAX. The string "true" and the number 1 do not count as true flags. A non-object operation
// reads as a default one; members of the wrong container kind read as empty.
TEST(TransactionJournalReading, MembersOfAnyKind) {
  auto journal = parseFileTransactionJournal(R"({
    "id": 5, "state": true, "createdAt": null, "updatedAt": [1], "undoOf": 1.5, "other": {},
    "operations": [
      {"index": "3", "path": 7, "existedBefore": "true", "delete": true, "hunks": 2.9, "applied": {},
       "beforeBytes": null, "afterBytes": "-4", "beforeHash": false, "stagedFile": {}, "backupFile": "b"},
      5,
      {"index": 1e300, "existedBefore": true, "applied": [{"a": 1}], "delete": 1}
    ],
    "commit": {"appliedPaths": [1, null, "a", true, {}], "startedAt": 2, "failedPath": null},
    "rollback": [1],
    "conflicts": {"a": 1},
    "evidence": [1, "e"]
  })");
  ASSERT_TRUE(journal.has_value()) << journal.error().message;
  EXPECT_EQ(journal->id, "5");
  EXPECT_EQ(journal->state, TransactionState::Unknown);
  EXPECT_EQ(journal->createdAt, "");
  EXPECT_EQ(journal->updatedAt, "");
  EXPECT_EQ(journal->undoOf, "1.5");
  ASSERT_EQ(journal->operations.size(), 3u);
  const FileTransactionOperation& first = journal->operations[0];
  EXPECT_EQ(first.index, 3);
  EXPECT_EQ(first.path, "7");
  EXPECT_FALSE(first.existedBefore);
  EXPECT_TRUE(first.deleteTarget);
  EXPECT_EQ(first.hunks, 2);
  EXPECT_TRUE(first.applied.empty());
  EXPECT_EQ(first.beforeBytes, 0);
  EXPECT_EQ(first.afterBytes, -4);
  EXPECT_EQ(first.beforeHash, "false");
  EXPECT_EQ(first.stagedFile, "");
  EXPECT_EQ(first.backupFile, "b");
  const FileTransactionOperation& number = journal->operations[1];
  EXPECT_EQ(number.index, 0);
  EXPECT_EQ(number.path, "");
  EXPECT_FALSE(number.deleteTarget);
  const FileTransactionOperation& last = journal->operations[2];
  EXPECT_EQ(last.index, INT64_MAX);
  EXPECT_TRUE(last.existedBefore);
  EXPECT_FALSE(last.deleteTarget);
  EXPECT_EQ(encodeJsonCompact(Json(last.applied)), R"([{"a":1}])");
  // Each element of appliedPaths is kept, as text or as empty text, so the list keeps its length
  // of 5.
  EXPECT_EQ(journal->commit.appliedPaths, (Texts{"1", "", "a", "true", ""}));
  EXPECT_EQ(journal->commit.startedAt, "2");
  EXPECT_EQ(journal->commit.failedPath, "");
  EXPECT_EQ(journal->rollback.startedAt, "");
  EXPECT_TRUE(journal->rollback.restoredPaths.empty());
  EXPECT_TRUE(journal->conflicts.empty());
  EXPECT_EQ(encodeJsonCompact(Json(journal->evidence)), R"([1,"e"])");
}

// Containers of the wrong kind, or null, read as empty rather than refusing the whole journal.
TEST(TransactionJournalReading, AbsentMembersAreEmpty) {
  auto journal =
      parseFileTransactionJournal(R"({"operations": "x", "commit": null, "rollback": {"failedPaths": "p"}})");
  ASSERT_TRUE(journal.has_value());
  EXPECT_EQ(journal->id, "");
  EXPECT_TRUE(journal->operations.empty());
  EXPECT_TRUE(journal->commit.appliedPaths.empty());
  EXPECT_TRUE(journal->rollback.failedPaths.empty());
  EXPECT_TRUE(journal->evidence.empty());
}

// Each state must map to its text and back, be read from a journal and be written by journalRecord
// under "state".
TEST(TransactionJournalReading, StateTexts) {
  struct Case {
    TransactionState state;
    const char* text;
  } cases[] = {
      {TransactionState::Prepared, "prepared"},      {TransactionState::Committing, "committing"},
      {TransactionState::Committed, "committed"},    {TransactionState::RollingBack, "rolling_back"},
      {TransactionState::RolledBack, "rolled_back"}, {TransactionState::RecoveryRequired, "recovery_required"},
      {TransactionState::Rejected, "rejected"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(transactionStateText(c.state), c.text);
    EXPECT_EQ(transactionStateFromText(c.text), c.state) << c.text;
    auto journal = parseFileTransactionJournal(std::string(R"({"state": ")") + c.text + "\"}");
    ASSERT_TRUE(journal.has_value());
    EXPECT_EQ(journal->state, c.state) << c.text;
    EXPECT_NE(encodeJsonCompact(journalRecord(*journal)).find(std::string("\"state\":\"") + c.text + "\""),
              std::string::npos);
  }
  // Only the exact lowercase texts match; case, trailing spaces and unknown words all give
  // Unknown.
  for (const char* other : {"", "Committed", "committed ", "done"})
    EXPECT_EQ(transactionStateFromText(other), TransactionState::Unknown) << other;
  EXPECT_EQ(transactionStateText(TransactionState::Unknown), "");
}

// What is written reads back the same.
TEST(TransactionJournalReading, WrittenJournalReadsBack) {
  FileTransactionJournal journal;
  journal.id = "t1";
  journal.state = TransactionState::Committed;
  journal.createdAt = "c";
  journal.updatedAt = "u";
  journal.undoOf = "t0";
  FileTransactionOperation op;
  op.index = 2;
  op.path = "/p";
  op.existedBefore = true;
  op.beforeHash = "h";
  op.afterBytes = 9;
  op.backupFile = backupFileName(2);
  op.stagedFile = stagedFileName(2);
  op.hunks = 1;
  op.applied = JsonArray{Json("x")};
  journal.operations.push_back(op);
  journal.commit.appliedPaths = {"/p"};
  journal.rollback.failedPaths = {"/q"};
  journal.evidence = JsonArray{JsonMap{{"k", "v"}}};
  // Encoding, parsing and encoding again must give the same text, so every field written is read
  // back.
  std::string text = encodeJsonCompact(journalRecord(journal));
  auto back = parseFileTransactionJournal(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(encodeJsonCompact(journalRecord(*back)), text);
}

}  // namespace
}  // namespace havrel
