#include "workspace/change/transaction_recovery.h"

#include <algorithm>
#include <mutex>

#include "core/time_text.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "workspace/change/commit_engine.h"
#include "workspace/change/transaction_files.h"
#include "workspace/change/transaction_journal.h"
#include "workspace/change/undo.h"

namespace havrel {
namespace {

bool isLowerHex(std::string_view text, size_t length) {
  return text.size() == length &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// What recovery does with each operation of a journal.
struct RecoveryPlan {
  std::vector<size_t> toRestore;  // positions, in application (path) order
  std::vector<UnrestoredTarget> unrestorable;
};

// A target needs restoring when it holds the transaction's after content, or
// when it existed before and is gone now (a delete, or a replace interrupted
// after it moved the old file aside). Holding the before content needs
// nothing; anything else is someone else's change and is not overwritten.
RecoveryPlan planRecovery(const FileTransactionJournal& journal, const std::string& folder) {
  RecoveryPlan plan;
  for (size_t i = 0; i < journal.operations.size(); ++i) {
    const FileTransactionOperation& op = journal.operations[i];
    auto current = readOptionalFile(op.path);
    if (!current) {
      plan.unrestorable.push_back({op.path, current.error().text()});
      continue;
    }
    std::string hash = current->exists ? hashFileBytes(current->bytes) : std::string();
    bool holdsBefore = op.existedBefore ? current->exists && hash == op.beforeHash : !current->exists;
    if (holdsBefore) continue;
    bool holdsAfter = op.deleteTarget ? !current->exists : current->exists && hash == op.afterHash;
    bool lostOld = op.existedBefore && !current->exists;
    if (!holdsAfter && !lostOld) {
      plan.unrestorable.push_back({op.path, "changed since the transaction; left as it is"});
      continue;
    }
    if (op.existedBefore) {
      // A copy that is not the old content would overwrite the target with
      // something it never held.
      auto backup = platform::readWholeFile(transactionBackupPath(folder, op));
      if (!backup) {
        plan.unrestorable.push_back({op.path, "backup copy unreadable: " + backup.error().text()});
        continue;
      }
      if (hashFileBytes(*backup) != op.beforeHash) {
        plan.unrestorable.push_back({op.path, "backup copy does not hold the content from before the transaction"});
        continue;
      }
    }
    plan.toRestore.push_back(i);
  }
  std::stable_sort(plan.toRestore.begin(), plan.toRestore.end(),
                   [&](size_t a, size_t b) { return journal.operations[a].path < journal.operations[b].path; });
  return plan;
}

// Removes the replace temporaries of one file; counts what it removed and
// notes what it could not.
void removeReplaceTemporaries(const std::string& target, TransactionRecovery& recovery) {
  const std::string folder = platform::parentFolder(target);
  const std::string name(platform::finalElement(target));
  auto entries = platform::listFolder(folder);
  if (!entries) {
    if (!platform::isNotFound(entries.error())) recovery.problems.push_back(entries.error().text());
    return;
  }
  int removed = 0;
  for (const auto& entry : *entries) {
    if (entry.type == platform::EntryType::Directory || !isReplaceTemporaryOf(entry.name, name)) continue;
    auto gone = platform::removeFileIfPresent(platform::childPath(folder, entry.name));
    if (!gone) {
      recovery.problems.push_back(gone.error().text());
      continue;
    }
    if (*gone) ++removed;
  }
  if (removed > 0) (void)platform::flushFolder(folder);
  recovery.removedTemporaries += removed;
}

bool listed(const std::vector<UnrestoredTarget>& targets, const std::string& path) {
  return std::any_of(targets.begin(), targets.end(), [&](const UnrestoredTarget& t) { return t.path == path; });
}

// Finishes one journal; false when it needs nothing.
bool recoverTransaction(FileTransactions& files, StoredFileTransaction& stored, TransactionRecovery& recovery) {
  FileTransactionJournal& journal = stored.journal;
  recovery.foundState = journal.state;
  const bool interrupted =
      journal.state == TransactionState::Committing || journal.state == TransactionState::RollingBack;
  if (!interrupted && journal.state != TransactionState::RecoveryRequired) return false;

  RecoveryPlan plan = planRecovery(journal, stored.folder);
  // A "recovery_required" journal with nothing restorable stays as it is:
  // retrying it would only repeat the same reasons at every start.
  if (!interrupted && plan.toRestore.empty()) return false;

  std::string now = nowISO();
  if (journal.state == TransactionState::Committing) journal.commit.finishedAt = now;
  journal.evidence.push_back(JsonMap{
      {"code", "recovered_at_start"},
      {"message", "found in state " + std::string(transactionStateText(journal.state)) + " when the bridge started"},
      {"at", now}});
  std::vector<UnrestoredTarget> failed =
      rollBackFileTransaction(files, stored.folder, journal, plan.toRestore, plan.unrestorable);
  recovery.state = journal.state;
  for (size_t position : plan.toRestore) {
    const std::string& path = journal.operations[position].path;
    if (!listed(failed, path)) recovery.restoredPaths.push_back(path);
  }
  for (const auto& f : failed) recovery.problems.push_back(f.path + ": " + f.reason);
  for (const auto& op : journal.operations) {
    if (listed(failed, op.path)) continue;
    removeReplaceTemporaries(op.path, recovery);
    // A target reached through a link was replaced where the link leads, so
    // its temporaries sit beside that file.
    auto reached = platform::followLinks(op.path);
    if (reached && *reached != op.path) removeReplaceTemporaries(*reached, recovery);
  }
  removeReplaceTemporaries(platform::joinPath(stored.folder, "journal.json"), recovery);

  // The rollback ignores journal write errors; a journal that still shows an
  // interrupted state is finished again at the next start.
  auto written = readFileTransaction(files, journal.id);
  if (!written) {
    recovery.problems.push_back("journal not rewritten: " + written.error().text());
  } else if (written->journal.state != journal.state) {
    recovery.problems.push_back("journal not rewritten: it still reads " +
                                std::string(transactionStateText(written->journal.state)));
  }
  return true;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) out += (out.empty() ? "" : "; ") + t;
  return out;
}

}  // namespace

bool isReplaceTemporaryOf(std::string_view entry, std::string_view target) {
  if (target.empty() || !entry.starts_with(target)) return false;
  std::string_view rest = entry.substr(target.size());
  constexpr std::string_view kTemporary = ".havrel-";
  constexpr std::string_view kAside = ".havrel-old-";
  if (rest.starts_with(kAside) && isLowerHex(rest.substr(kAside.size()), 8)) return true;
  return rest.starts_with(kTemporary) && rest.ends_with(".tmp") &&
         isLowerHex(rest.substr(kTemporary.size(), rest.size() - kTemporary.size() - 4), 8);
}

std::vector<TransactionRecovery> recoverInterruptedTransactions(FileTransactions& files) {
  std::vector<TransactionRecovery> out;
  const std::string root = platform::joinPath(files.dataDir, "transactions");
  auto entries = platform::listFolder(root);
  if (!entries) {
    if (!platform::isNotFound(entries.error())) {
      TransactionRecovery unlisted;
      unlisted.problems.push_back(entries.error().text());
      out.push_back(std::move(unlisted));
    }
    return out;
  }
  // Newest first: a later transaction over the same targets is undone before
  // an earlier one.
  std::vector<std::string> ids;
  for (const auto& entry : *entries)
    if (platform::entryIsFolder(entry, platform::childPath(root, entry.name))) ids.push_back(entry.name);
  std::sort(ids.rbegin(), ids.rend());

  for (const auto& id : ids) {
    std::lock_guard lock(files.commitLock);
    TransactionRecovery recovery;
    recovery.id = id;
    auto stored = readFileTransaction(files, id);
    if (!stored) {
      // No journal yet: the commit was killed before it wrote one, and
      // before it touched any target.
      if (platform::isNotFound(stored.error())) continue;
      recovery.problems.push_back(stored.error().text());
      out.push_back(std::move(recovery));
      continue;
    }
    if (recoverTransaction(files, *stored, recovery)) out.push_back(std::move(recovery));
  }
  return out;
}

std::string recoveryLogLine(const TransactionRecovery& r) {
  if (r.id.empty()) return "transaction recovery: " + joined(r.problems);
  if (!r.state) return "transaction " + r.id + " not recovered: " + joined(r.problems);
  std::string line = "transaction " + r.id;
  line += *r.state == TransactionState::RolledBack ? " rolled back at start" : " needs recovery by hand";
  std::string found(r.foundState ? transactionStateText(*r.foundState) : "");
  line += " (found " + found + "): " + std::to_string(r.restoredPaths.size()) + " restored, " +
          std::to_string(r.removedTemporaries) + " temporary files removed";
  if (!r.problems.empty()) line += "; " + joined(r.problems);
  return line;
}

}  // namespace havrel
