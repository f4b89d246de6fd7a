/*
 * Commits prepared whole-file operations as one journaled transaction and undoes the applied ones
 * when a later step fails. commitPreparedFileTransaction stages the new contents, writes the
 * journal as Prepared and then Committing, checks and backs up each target again, applies the
 * operations in path order and verifies them by hash. From the preflight onward, failures go
 * through failFileTransaction, which records evidence and hands the positions applied so far to
 * rollBackFileTransaction. The journal is the shared state: each stage changes it and rewrites it
 * to the transaction folder, so a crash leaves a record of how far the commit got.
 */
#include "workspace/change/commit_engine.h"

#include <algorithm>
#include <mutex>
#include <numeric>

#include "core/time_text.h"
#include "core/tokens.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "workspace/change/file_transaction_error.h"
#include "workspace/change/transaction_conflicts.h"
#include "workspace/change/transaction_files.h"

namespace havrel {
namespace {

// Holds only a code and a time; the per-path entries in the apply loop add "path" afterwards.
JsonMap evidenceEntry(const std::string& code, const std::string& at) { return JsonMap{{"code", code}, {"at", at}}; }

// The identifier also names the transaction's folder through transactionFolder.
std::string newTransactionId() { return "tx-" + epochMillisecondsText() + "-" + randomId(10); }

Status replaceTarget(FileTransactions& files, const std::string& source, const std::string& target) {
  // An unset std::function tests false, so the default replacement runs unless a test hook is
  // installed.
  return files.replaceStep ? files.replaceStep(source, target) : replaceTransactionFile(source, target);
}

Status restoreTarget(FileTransactions& files, const std::string& backup, const std::string& target) {
  return files.restoreStep ? files.restoreStep(backup, target) : replaceTransactionFile(backup, target);
}

// Removes a target; a missing one counts as removed. The removal is flushed
// best effort, for the same reason as in replaceTransactionFile.
Status removeTarget(const std::string& path) {
  // The result is true only when a file was actually removed, so a missing target is neither
  // flushed nor an error; a failed flush is ignored.
  auto removed = platform::removeFileIfPresent(path);
  if (!removed) return fail(removed.error());
  if (*removed) (void)platform::flushFolder(platform::parentFolder(path));
  return {};
}

}  // namespace

std::vector<UnrestoredTarget> rollBackFileTransaction(FileTransactions& files, const std::string& folder,
                                                      FileTransactionJournal& journal,
                                                      const std::vector<size_t>& applied,
                                                      const std::vector<UnrestoredTarget>& unrestorable) {
  // The RollingBack state is written before any restore, so a crash during the rollback shows in
  // the journal; startedAt keeps the time of an earlier rollback run.
  journal.state = TransactionState::RollingBack;
  if (journal.rollback.startedAt.empty()) journal.rollback.startedAt = nowISO();
  journal.updatedAt = nowISO();
  (void)writeFileTransactionJournal(folder, journal);

  // Starts from paths an earlier run already restored, and the check below keeps each path in the
  // list once.
  std::vector<std::string> restored = journal.rollback.restoredPaths;
  std::vector<UnrestoredTarget> failed;
  // Undoes in reverse application order: applied [2, 0, 1] restores position 1, then 0, then 2.
  for (auto it = applied.rbegin(); it != applied.rend(); ++it) {
    const FileTransactionOperation& op = journal.operations.at(*it);
    // A target that did not exist was created by the commit, so undoing it means removing it;
    // otherwise the backup copy goes back over it.
    Status undone =
        op.existedBefore ? restoreTarget(files, transactionBackupPath(folder, op), op.path) : removeTarget(op.path);
    if (undone) {
      if (std::find(restored.begin(), restored.end(), op.path) == restored.end()) restored.push_back(op.path);
    } else {
      failed.push_back({op.path, undone.error().text()});
    }
  }
  // The caller's unrestorable targets count as failures, so any of them alone forces
  // RecoveryRequired.
  failed.insert(failed.end(), unrestorable.begin(), unrestorable.end());

  std::string now = nowISO();
  std::vector<std::string> failedPaths;
  for (const auto& f : failed) {
    failedPaths.push_back(f.path);
    journal.evidence.push_back(JsonMap{{"code", "restore_failed"}, {"path", f.path}, {"message", f.reason}, {"at", now}});
  }
  journal.rollback.restoredPaths = std::move(restored);
  journal.rollback.failedPaths = std::move(failedPaths);
  journal.rollback.finishedAt = now;
  journal.state = failed.empty() ? TransactionState::RolledBack : TransactionState::RecoveryRequired;
  journal.updatedAt = now;
  (void)writeFileTransactionJournal(folder, journal);
  return failed;
}

Error failFileTransaction(FileTransactions& files, const std::string& folder, FileTransactionJournal& journal,
                          const std::string& failedPath, const std::string& code, const std::string& message,
                          const JsonArray& conflicts, const std::vector<size_t>& applied) {
  std::string now = nowISO();
  journal.commit.failedPath = failedPath;
  journal.commit.finishedAt = now;
  // The rollback's returned list is not needed here, because the rollback already wrote the failed
  // paths and evidence into the journal.
  journal.conflicts.insert(journal.conflicts.end(), conflicts.begin(), conflicts.end());
  journal.evidence.push_back(JsonMap{{"code", code}, {"path", failedPath}, {"message", message}, {"at", now}});
  (void)rollBackFileTransaction(files, folder, journal, applied);

  JsonMap result = fileTransactionResult(journal);
  // Because "error" is set to the message, the error text equals the message whenever the message
  // is non-empty.
  result["error"] = message;
  return fileTransactionError(std::move(result));
}

ToolResult commitPreparedFileTransaction(FileTransactions& files, const std::vector<PreparedFileOperation>& prepared,
                                         const std::string& undoOf) {
  if (prepared.empty()) return fail("file transaction requires operations");
  // The lock is held for the whole commit, including any rollback that failCommit runs.
  std::lock_guard lock(files.commitLock);

  FileTransactionJournal journal;
  journal.id = newTransactionId();
  const std::string folder = transactionFolder(files.dataDir, journal.id);
  const std::string stagedFolder = platform::joinPath(folder, "staged");
  const std::string backupFolder = platform::joinPath(folder, "backups");
  // Failures up to the second journal write return plain errors: no target has been touched yet.
  if (auto made = platform::makeFoldersFlushed(stagedFolder, platform::Access::OwnerOnly); !made)
    return fail(made.error());
  if (auto made = platform::makeFoldersFlushed(backupFolder, platform::Access::OwnerOnly); !made)
    return fail(made.error());

  for (const auto& p : prepared) {
    journal.operations.push_back(p.operation);
    if (p.operation.deleteTarget) continue;
    auto written = platform::writeFileFlushed(platform::joinPath(stagedFolder, p.operation.stagedFile), p.content,
                                              platform::Access::OwnerOnly);
    if (!written) return fail(written.error());
  }
  // The staged names are flushed before the journal claims the Prepared state.
  if (auto flushed = platform::flushFolder(stagedFolder); !flushed) return fail(flushed.error());

  journal.state = TransactionState::Prepared;
  journal.createdAt = nowISO();
  journal.updatedAt = journal.createdAt;
  journal.undoOf = undoOf;
  journal.evidence.push_back(evidenceEntry("staging_prepared", journal.createdAt));
  if (auto written = writeFileTransactionJournal(folder, journal); !written) return fail(written.error());

  journal.state = TransactionState::Committing;
  journal.commit.startedAt = nowISO();
  journal.updatedAt = journal.commit.startedAt;
  if (auto written = writeFileTransactionJournal(folder, journal); !written) return fail(written.error());

  std::vector<size_t> applied;
  // Captures applied by reference, so each failure rolls back exactly what was applied at that
  // moment; during the preflight the list is empty, and the rollback only records the state.
  auto failCommit = [&](const std::string& path, const std::string& code, const std::string& message,
                        const JsonArray& conflicts = {}) {
    return std::unexpected(failFileTransaction(files, folder, journal, path, code, message, conflicts, applied));
  };

  // Preflight under the lock: every target must still be what was prepared.
  bool backedUp = false;
  for (const auto& op : journal.operations) {
    auto current = readOptionalFile(op.path);
    if (!current) return failCommit(op.path, "content_read_failed", current.error().text());
    std::string actual = current->exists ? hashFileBytes(current->bytes) : std::string();
    // A missing target gives an empty hash. For example, if the target was prepared as existing
    // but is now gone, exists is false, which differs from existedBefore, so the target is
    // reported as a conflict with an empty actual hash.
    if (current->exists != op.existedBefore || (current->exists && actual != op.beforeHash)) {
      const std::string message = "target changed after transaction preflight";
      return failCommit(op.path, "content_conflict", message,
                        JsonArray{contentConflict(op.path, op.beforeHash, actual, message)});
    }
    if (op.existedBefore) {
      // The backup is written from the bytes just checked, so it matches the verified
      // before-state.
      auto copied = platform::writeFileFlushed(platform::joinPath(backupFolder, op.backupFile), current->bytes,
                                               platform::Access::OwnerOnly);
      if (!copied) return failCommit(op.path, "backup_failed", copied.error().text());
      backedUp = true;
    }
    if (!op.deleteTarget) {
      // Each staged copy is read back and hashed before any target changes. A failed read is
      // reported under the same code as a hash mismatch.
      auto staged = platform::readWholeFile(platform::joinPath(stagedFolder, op.stagedFile));
      if (!staged) return failCommit(op.path, "staging_hash_mismatch", staged.error().text());
      if (hashFileBytes(*staged) != op.afterHash)
        return failCommit(op.path, "staging_hash_mismatch", "staged content hash mismatch");
    }
  }
  // The backups must be on disk before the first target is replaced.
  if (backedUp) {
    // A folder flush has no single target, so the failure is recorded against the last operation's
    // path.
    if (auto flushed = platform::flushFolder(backupFolder); !flushed)
      return failCommit(journal.operations.back().path, "backup_failed", flushed.error().text());
  }

  std::vector<size_t> order(journal.operations.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Indexes are sorted by target path; stable_sort keeps prepared order among equal paths. Paths
  // ["b", "a", "c"] give the order [1, 0, 2].
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return journal.operations[a].path < journal.operations[b].path; });

  for (size_t position : order) {
    const FileTransactionOperation& op = journal.operations[position];
    Status done = op.deleteTarget ? removeTarget(op.path)
                                  : replaceTarget(files, platform::joinPath(stagedFolder, op.stagedFile), op.path);
    if (!done) return failCommit(op.path, "replace_failed", done.error().text());
    // The position is recorded before the journal write, so a failed write also rolls back the
    // target just replaced.
    applied.push_back(position);
    journal.commit.appliedPaths = appliedTransactionPaths(journal, applied);
    std::string now = nowISO();
    JsonMap entry = evidenceEntry("path_applied", now);
    entry["path"] = op.path;
    journal.evidence.push_back(std::move(entry));
    journal.updatedAt = now;
    if (auto written = writeFileTransactionJournal(folder, journal); !written)
      return failCommit(op.path, "journal_write_failed", written.error().text());
  }

  // Re-reads every target: a deleted one must be gone and any other must hash to afterHash. One
  // mismatch rolls back all applied operations.
  for (const auto& op : journal.operations) {
    auto current = readOptionalFile(op.path);
    if (!current) return failCommit(op.path, "after_hash_mismatch", current.error().text());
    bool wrong =
        op.deleteTarget ? current->exists : (!current->exists || hashFileBytes(current->bytes) != op.afterHash);
    if (wrong) return failCommit(op.path, "after_hash_mismatch", "after hash verification failed");
  }

  journal.state = TransactionState::Committed;
  journal.commit.finishedAt = nowISO();
  journal.evidence.push_back(evidenceEntry("commit_verified", journal.commit.finishedAt));
  journal.updatedAt = journal.commit.finishedAt;
  // If this write fails, the targets stay committed and no rollback runs.
  if (auto written = writeFileTransactionJournal(folder, journal); !written) return fail(written.error());
  return fileTransactionResult(journal);
}

}  // namespace havrel
