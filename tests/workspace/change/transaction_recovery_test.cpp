// Finishing at start what a crash left half done: journals put back into the
// states a crash leaves, with targets half replaced, then recovered.
#include <algorithm>
#include <filesystem>
#include <functional>

#include "workspace/change/commit_engine.h"
#include "workspace/change/multi_file_tools.h"
#include "workspace/change/transaction_recovery.h"
#include "workspace/change/transaction_support.h"

namespace havrel {
namespace {

using testing::evidenceCodes;
using testing::storedJournal;
using testing::textAt;
using testing::TransactionFixture;
using testing::deleteOperation;
using testing::writeOperation;

namespace fs = std::filesystem;

// A real commit over a (rewritten), b (created) and c (deleted), turned back
// into what a crash leaves: the journal at `state` with the evidence of a
// commit that never finished, the targets named in `applied` holding their
// new content and the others their old one.
struct Interrupted {
  // The fixture owns the folders; a, b and c are the target paths, id and folder those of the
  // committed transaction.
  TransactionFixture fx;
  std::string a, b, c, id, folder;

  // state is a state's text, applied the letters of the targets that keep their new content, e.g.
  // "ab" puts back only c's old content.
  Interrupted(const std::string& state, const std::string& applied) {
    a = fx.work.write("a", "old a");
    b = fx.work.file("b");
    c = fx.work.write("c", "old c");
    auto result = commitPreparedFileTransaction(
        fx.files, {writeOperation(a, 0, "new a"), writeOperation(b, 1, "new b"), deleteOperation(c, 2)}, "");
    EXPECT_TRUE(result) << result.error().text();
    id = textAt(*result, "id");
    folder = transactionFolder(fx.data.path(), id);
    FileTransactionJournal journal = storedJournal(fx.files, id);
    journal.state = transactionStateFromText(state);
    // Clearing finishedAt makes the commit look unfinished.
    journal.commit.finishedAt.clear();
    // The journal write after a replacement may lag behind the targets.
    journal.commit.appliedPaths.clear();
    // Keeps only the first evidence entry, which the recovery test expects to be
    // "staging_prepared".
    journal.evidence.resize(1);
    EXPECT_TRUE(writeFileTransactionJournal(folder, journal));
    // Targets not named in applied get their state before the commit back: a and c their old
    // content, b no file at all.
    if (applied.find('a') == std::string::npos) fx.work.write("a", "old a");
    if (applied.find('b') == std::string::npos) fs::remove(b);
    if (applied.find('c') == std::string::npos) fx.work.write("c", "old c");
  }

  // Reads the journal as stored now, after any recovery has rewritten it.
  FileTransactionJournal journal() { return storedJournal(fx.files, id); }

  void expectAllOld(const std::string& label) {
    EXPECT_EQ(fx.work.read("a"), "old a") << label;
    EXPECT_FALSE(fs::exists(b)) << label;
    EXPECT_EQ(fx.work.read("c"), "old c") << label;
  }
};

// Takes a copy, so the caller's order is left as it was.
std::vector<std::string> sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Covers a crash at each step of a commit and one during a rollback; every case must end rolled
// back with all three targets as before.
TEST(TransactionRecovery, RollsBackWhatACrashLeftHalfDone) {
  struct Case {
    const char* state;
    const char* applied;  // targets holding their new content at the crash
  } cases[] = {
      {"committing", ""},  {"committing", "a"},   {"committing", "ab"},
      {"committing", "abc"}, {"rolling_back", "a"}, {"rolling_back", "bc"},
  };
  for (const auto& c : cases) {
    std::string label = std::string(c.state) + " with [" + c.applied + "] applied";
    Interrupted tx(c.state, c.applied);
    std::vector<std::string> expected;
    // restoredPaths is expected in the order a, b, c, as the letters of applied come.
    for (char name : std::string(c.applied)) expected.push_back(tx.fx.work.file(std::string(1, name)));

    auto recovered = recoverInterruptedTransactions(tx.fx.files);
    ASSERT_EQ(recovered.size(), 1u) << label;
    EXPECT_EQ(recovered[0].id, tx.id) << label;
    EXPECT_EQ(recovered[0].foundState, transactionStateFromText(c.state)) << label;
    EXPECT_EQ(recovered[0].state, TransactionState::RolledBack) << label;
    EXPECT_EQ(recovered[0].restoredPaths, expected) << label;
    EXPECT_TRUE(recovered[0].problems.empty()) << label;
    tx.expectAllOld(label);

    FileTransactionJournal journal = tx.journal();
    EXPECT_EQ(transactionStateText(journal.state), "rolled_back") << label;
    // The journal's list is sorted before comparing; the report's list above is compared as it
    // stands.
    EXPECT_EQ(sorted(journal.rollback.restoredPaths), expected) << label;
    EXPECT_TRUE(journal.rollback.failedPaths.empty()) << label;
    EXPECT_FALSE(journal.rollback.finishedAt.empty()) << label;
    // The kept "staging_prepared" entry is followed by exactly one new entry from the recovery.
    EXPECT_EQ(evidenceCodes(journal), (std::vector<std::string>{"staging_prepared", "recovered_at_start"})) << label;
    EXPECT_EQ(textAt(journal.evidence.back(), "message"), std::string("found in state ") + c.state +
                                                              " when the bridge started");
    EXPECT_EQ(recoveryLogLine(recovered[0]), "transaction " + tx.id + " rolled back at start (found " + c.state +
                                                 "): " + std::to_string(expected.size()) +
                                                 " restored, 0 temporary files removed");

    // Undo answers as for any rolled-back transaction; a second start finds
    // nothing left to do.
    auto undone = fsUndo(tx.fx.files, JsonMap{{"transactionId", tx.id}});
    ASSERT_FALSE(undone) << label;
    JsonMap refused = testing::transactionMap(undone);
    EXPECT_EQ(textAt(refused, "state"), "rejected") << label;
    EXPECT_EQ(textAt(refused.at("conflicts").asArray().at(0), "code"), "transaction_not_committed") << label;
    EXPECT_TRUE(recoverInterruptedTransactions(tx.fx.files).empty()) << label;
    tx.expectAllOld(label);
  }
}

// Only entries named after a target, followed by ".havrel-" and 8 lowercase hex digits, then
// ".tmp", or ".havrel-old-" and the digits, count; b's leftover goes too though b was never
// replaced. The other names differ by a suffix, uppercase digits, 7 digits, another or longer
// name, or another pattern.
TEST(TransactionRecovery, RemovesOnlyTheBridgesTemporariesOfItsTargets) {
  Interrupted tx("committing", "a");
  // A replace of c interrupted before its rename, one of a that had moved the
  // old file aside on a platform that cannot rename over it, and a journal
  // write cut short.
  std::vector<std::string> leftovers = {tx.fx.work.write("a.havrel-0123abcd.tmp", "new a"),
                                        tx.fx.work.write("a.havrel-old-89abcdef", "old a"),
                                        tx.fx.work.write("c.havrel-deadbeef.tmp", "half"),
                                        tx.fx.work.write("b.havrel-00000000.tmp", "new b"),
                                        tx.folder + "/journal.json.havrel-00aa11bb.tmp"};
  // Creates the journal temporary in the data folder; its entry in leftovers only names the path.
  tx.fx.data.write("transactions/" + tx.id + "/journal.json.havrel-00aa11bb.tmp", "{");
  std::vector<std::string> others = {tx.fx.work.write("a.havrel-0123abcd.tmp.keep", "x"),
                                     tx.fx.work.write("a.havrel-4567CDEF.tmp", "x"),
                                     tx.fx.work.write("a.havrel-0123abc.tmp", "x"),
                                     tx.fx.work.write("other.havrel-0123abcd.tmp", "x"),
                                     tx.fx.work.write("ba.havrel-0123abcd.tmp", "x"),
                                     tx.fx.work.write("a.bak", "x")};

  auto recovered = recoverInterruptedTransactions(tx.fx.files);
  ASSERT_EQ(recovered.size(), 1u);
  // Five: four beside the targets and one beside the journal.
  EXPECT_EQ(recovered[0].removedTemporaries, 5);
  EXPECT_EQ(recoveryLogLine(recovered[0]),
            "transaction " + tx.id + " rolled back at start (found committing): 1 restored, 5 temporary files removed");
  for (const auto& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : others) EXPECT_TRUE(fs::exists(path)) << path;
  tx.expectAllOld("temporaries");
}

TEST(TransactionRecovery, RestoresATargetLeftMovedAside) {
  // Killed between moving the old file aside and renaming the new one in:
  // the target is missing and only the aside copy holds the old content.
  Interrupted tx("committing", "");
  // a is missing and only the aside copy holds "old a".
  fs::rename(tx.a, tx.a + ".havrel-old-0a1b2c3d");
  auto recovered = recoverInterruptedTransactions(tx.fx.files);
  ASSERT_EQ(recovered.size(), 1u);
  EXPECT_EQ(recovered[0].state, TransactionState::RolledBack);
  // Only a is reported restored, though no target held new content, because a was missing and had
  // to be brought back.
  EXPECT_EQ(recovered[0].restoredPaths, std::vector<std::string>{tx.a});
  EXPECT_FALSE(fs::exists(tx.a + ".havrel-old-0a1b2c3d"));
  tx.expectAllOld("moved aside");
}

// Each case makes a's restore impossible in its own way; b and c are still restored, so the log
// line says 2 restored.
TEST(TransactionRecovery, AFailedRestoreNeedsRecoveryWithTheReason) {
  struct Case {
    const char* name;
    std::function<void(Interrupted&)> spoil;
    std::string reasonStart;
    std::string aAfter;  // what a holds after the recovery
  } cases[] = {
      {"backup copy missing", [](Interrupted& tx) { fs::remove(tx.folder + "/backups/0000.before"); },
       "backup copy unreadable: ", "new a"},
      {"backup copy altered", [](Interrupted& tx) { tx.fx.data.write("transactions/" + tx.id + "/backups/0000.before", "tampered"); },
       "backup copy does not hold the content from before the transaction", "new a"},
      {"target changed since", [](Interrupted& tx) { tx.fx.work.write("a", "edited by hand"); },
       "changed since the transaction; left as it is", "edited by hand"},
      {"restore step fails",
       [](Interrupted& tx) {
         // Only a's restore fails; the others go through the real replaceTransactionFile.
         tx.fx.files.restoreStep = [&tx](const std::string& backup, const std::string& target) -> Status {
           if (target == tx.a) return fail("device gone");
           return replaceTransactionFile(backup, target);
         };
       },
       "device gone", "new a"},
  };
  for (const auto& c : cases) {
    Interrupted tx("committing", "abc");
    c.spoil(tx);
    // a's temporary must survive, since it may be the only old copy; c's is removed like any
    // other.
    std::string keptTemporary = tx.fx.work.write("a.havrel-0123abcd.tmp", "new a");
    std::string goneTemporary = tx.fx.work.write("c.havrel-0123abcd.tmp", "new c");

    auto recovered = recoverInterruptedTransactions(tx.fx.files);
    ASSERT_EQ(recovered.size(), 1u) << c.name;
    EXPECT_EQ(recovered[0].state, TransactionState::RecoveryRequired) << c.name;
    ASSERT_EQ(recovered[0].problems.size(), 1u) << c.name;
    EXPECT_TRUE(recovered[0].problems[0].starts_with(tx.a + ": " + c.reasonStart)) << c.name << ": "
                                                                                    << recovered[0].problems[0];
    EXPECT_TRUE(recoveryLogLine(recovered[0])
                    .starts_with("transaction " + tx.id + " needs recovery by hand (found committing): 2 restored"))
        << recoveryLogLine(recovered[0]);
    // The other targets are restored all the same; a keeps what it holds,
    // and the temporaries beside it, which may be the only old copy.
    EXPECT_EQ(tx.fx.work.read("a"), c.aAfter) << c.name;
    EXPECT_FALSE(fs::exists(tx.b)) << c.name;
    EXPECT_EQ(tx.fx.work.read("c"), "old c") << c.name;
    EXPECT_TRUE(fs::exists(keptTemporary)) << c.name;
    EXPECT_FALSE(fs::exists(goneTemporary)) << c.name;

    FileTransactionJournal journal = tx.journal();
    EXPECT_EQ(transactionStateText(journal.state), "recovery_required") << c.name;
    // Only a failed; b and c are listed as restored, compared sorted.
    EXPECT_EQ(journal.rollback.failedPaths, std::vector<std::string>{tx.a}) << c.name;
    EXPECT_EQ(sorted(journal.rollback.restoredPaths), (std::vector<std::string>{tx.b, tx.c})) << c.name;
    const Json& reason = journal.evidence.back();
    EXPECT_EQ(textAt(reason, "code"), "restore_failed") << c.name;
    EXPECT_EQ(textAt(reason, "path"), tx.a) << c.name;
    EXPECT_TRUE(textAt(reason, "message").starts_with(c.reasonStart)) << c.name;
  }
}

// First pass: every restore fails, so only b, whose undoing is a removal, is undone and c stays
// deleted.
TEST(TransactionRecovery, RetriesRecoveryRequiredOnlyWhenATargetCanBeRestored) {
  Interrupted tx("committing", "abc");
  tx.fx.files.restoreStep = [](const std::string&, const std::string&) -> Status { return fail("device gone"); };
  ASSERT_EQ(recoverInterruptedTransactions(tx.fx.files).at(0).state, TransactionState::RecoveryRequired);
  EXPECT_EQ(tx.fx.work.read("a"), "new a");
  EXPECT_FALSE(fs::exists(tx.c));  // only b, a removal, could be undone

  // The device is back at the next start.
  tx.fx.files.restoreStep = nullptr;
  // With the default restore back, the second start retries from recovery_required and restores a
  // and c.
  auto retried = recoverInterruptedTransactions(tx.fx.files);
  ASSERT_EQ(retried.size(), 1u);
  EXPECT_EQ(retried[0].foundState, TransactionState::RecoveryRequired);
  EXPECT_EQ(retried[0].state, TransactionState::RolledBack);
  EXPECT_EQ(retried[0].restoredPaths, (std::vector<std::string>{tx.a, tx.c}));
  tx.expectAllOld("retried");
  FileTransactionJournal journal = tx.journal();
  EXPECT_EQ(transactionStateText(journal.state), "rolled_back");
  // The journal lists all three targets, those of the first pass and of the retry.
  EXPECT_EQ(sorted(journal.rollback.restoredPaths), (std::vector<std::string>{tx.a, tx.b, tx.c}));
  EXPECT_TRUE(journal.rollback.failedPaths.empty());

  // A target someone changed since is never overwritten: once nothing else
  // can be restored the journal is left as it is, start after start.
  Interrupted changed("committing", "a");
  // The hand edit means a can never be restored; b and c are restored on the first start.
  changed.fx.work.write("a", "edited by hand");
  ASSERT_EQ(recoverInterruptedTransactions(changed.fx.files).at(0).state, TransactionState::RecoveryRequired);
  std::string text = changed.fx.data.read("transactions/" + changed.id + "/journal.json");
  // With nothing left to restore, a second start reports nothing and leaves the journal's text
  // byte for byte.
  EXPECT_TRUE(recoverInterruptedTransactions(changed.fx.files).empty());
  EXPECT_EQ(changed.fx.data.read("transactions/" + changed.id + "/journal.json"), text);
  EXPECT_EQ(changed.fx.work.read("a"), "edited by hand");
}

// Prepared, committed and rolled-back journals need no recovery: nothing is reported, the journal
// text, the temporary and the targets are left alone.
TEST(TransactionRecovery, LeavesJournalsThatNeedNothingAlone) {
  struct Case {
    const char* state;
    const char* applied;
  } cases[] = {{"prepared", ""}, {"committed", "abc"}, {"rolled_back", ""}};
  for (const auto& c : cases) {
    Interrupted tx(c.state, c.applied);
    std::string temporary = tx.fx.work.write("a.havrel-0123abcd.tmp", "x");
    std::string text = tx.fx.data.read("transactions/" + tx.id + "/journal.json");
    EXPECT_TRUE(recoverInterruptedTransactions(tx.fx.files).empty()) << c.state;
    EXPECT_EQ(tx.fx.data.read("transactions/" + tx.id + "/journal.json"), text) << c.state;
    EXPECT_TRUE(fs::exists(temporary)) << c.state;
    EXPECT_EQ(tx.fx.work.read("a"), std::string(c.applied).empty() ? "old a" : "new a") << c.state;
  }
}

// A folder with no journal is skipped silently; a journal that does not parse or names another id
// is reported but not acted on.
TEST(TransactionRecovery, ReportsJournalsItCannotReadAndSkipsFoldersWithoutOne) {
  TransactionFixture fx;
  EXPECT_TRUE(recoverInterruptedTransactions(fx.files).empty());  // no transactions folder at all

  fx.data.write("transactions/tx-1-broken/journal.json", "{not json");
  fx.data.write("transactions/tx-2-staged-only/staged/0000.after", "x");  // killed before its first journal
  fx.data.write("transactions/tx-3-renamed/journal.json", R"({"id": "tx-9-other", "state": "committing"})");
  auto recovered = recoverInterruptedTransactions(fx.files);
  ASSERT_EQ(recovered.size(), 2u);
  // Newest identifier first.
  EXPECT_EQ(recovered[0].id, "tx-3-renamed");
  EXPECT_EQ(recoveryLogLine(recovered[0]), "transaction tx-3-renamed not recovered: transactionId mismatch");
  EXPECT_EQ(recovered[1].id, "tx-1-broken");
  // A journal that could not be read has no state to report.
  EXPECT_FALSE(recovered[1].state.has_value());
  EXPECT_TRUE(recoveryLogLine(recovered[1]).starts_with("transaction tx-1-broken not recovered: "));
  // The broken journal is left as found.
  EXPECT_EQ(fx.data.read("transactions/tx-1-broken/journal.json"), "{not json");
}

// An entry matches only as target + ".havrel-" + 8 lowercase hex digits + ".tmp", or target +
// ".havrel-old-" + 8 lowercase hex digits; an empty target matches nothing.
TEST(TransactionRecovery, KnowsTheReplaceTemporaryNames) {
  struct Case {
    const char* entry;
    const char* target;
    bool temporary;
  } cases[] = {
      {"a.txt.havrel-0123abcd.tmp", "a.txt", true},
      {"a.txt.havrel-old-0123abcd", "a.txt", true},
      {"journal.json.havrel-ffffffff.tmp", "journal.json", true},
      {"a.txt", "a.txt", false},
      {"a.txt.havrel-0123abcd", "a.txt", false},
      {"a.txt.havrel-0123abcd.tmp.x", "a.txt", false},
      {"a.txt.havrel-0123ABCD.tmp", "a.txt", false},
      {"a.txt.havrel-0123abc.tmp", "a.txt", false},
      {"a.txt.havrel-0123abcde.tmp", "a.txt", false},
      {"a.txt.havrel-old-0123abcd.tmp", "a.txt", false},
      {"a.txt.havrel-old-0123abc", "a.txt", false},
      {"b.txt.havrel-0123abcd.tmp", "a.txt", false},
      {"xa.txt.havrel-0123abcd.tmp", "a.txt", false},
      {"a.txtx.havrel-0123abcd.tmp", "a.txt", false},
      {".havrel-0123abcd.tmp", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isReplaceTemporaryOf(c.entry, c.target), c.temporary) << c.entry;
}

}  // namespace
}  // namespace havrel
