/*
 * Reads stored transaction journals and undoes a committed transaction by committing its reverse.
 * readFileTransaction checks the id before any disk access, and checks the parsed journal's id
 * against it. undoFileTransaction checks that every target still holds what the transaction left.
 * It then turns each operation into one whose content is the backup copy, and commits the set
 * through the same engine. fsUndo chooses between this and a single-file backup restore.
 */
#include "core/args.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "text/plain_text.h"
#include "workspace/change/commit_engine.h"
#include "workspace/change/transaction_conflicts.h"
#include "workspace/change/transaction_files.h"
#include "workspace/change/undo.h"

namespace havrel {
namespace {

// Separators, colons and ".." are refused, so an id such as "a/../b" or "C:x" cannot reach outside
// the transactions folder.
bool safeTransactionId(const std::string& id) {
  return !id.empty() && id.find_first_of("\\/:") == std::string::npos && id.find("..") == std::string::npos;
}

std::string trimmedText(const JsonMap& args, std::string_view key) {
  return std::string(trimSpace(stringValue(arg(args, key))));
}

}  // namespace

Result<StoredFileTransaction> readFileTransaction(FileTransactions& files, const std::string& id) {
  if (!safeTransactionId(id)) return fail("invalid transactionId");
  std::string folder = transactionFolder(files.dataDir, id);
  auto text = platform::readWholeFile(platform::joinPath(folder, "journal.json"));
  if (!text) return fail(text.error());
  auto journal = parseFileTransactionJournal(*text);
  if (!journal) return fail(journal.error());
  // A journal whose recorded id differs from the requested one is not acted on under that name.
  if (journal->id != id) return fail("transactionId mismatch");
  return StoredFileTransaction{std::move(*journal), std::move(folder)};
}

ToolResult undoFileTransaction(FileTransactions& files, const std::string& id) {
  auto stored = readFileTransaction(files, id);
  if (!stored) return fail(stored.error());
  const FileTransactionJournal& undone = stored->journal;
  if (undone.state != TransactionState::Committed) {
    return fail(rejectedFileTransaction({JsonMap{{"code", "transaction_not_committed"},
                                                 {"path", ""},
                                                 {"message", "only committed transactions can be undone"}}}));
  }

  std::vector<PreparedFileOperation> reverse;
  JsonArray conflicts;
  // Every operation is checked before refusing, so one call reports all changed targets together.
  // A read error still stops at once.
  for (size_t i = 0; i < undone.operations.size(); ++i) {
    const FileTransactionOperation& op = undone.operations[i];
    auto current = readOptionalFile(op.path);
    if (!current) return fail(current.error());
    std::string currentHash = current->exists ? hashFileBytes(current->bytes) : std::string();
    // For a delete, a match means the target is absent; otherwise its hash must equal afterHash.
    bool matches = op.deleteTarget ? !current->exists : (current->exists && currentHash == op.afterHash);
    if (!matches) {
      conflicts.push_back(
          contentConflict(op.path, op.afterHash, currentHash, "target changed after the original transaction"));
      continue;
    }

    PreparedFileOperation p;
    FileTransactionOperation& r = p.operation;
    // The original position i is kept as the index, so backup and staged file names follow it.
    r.index = static_cast<int64_t>(i);
    r.path = op.path;
    r.existedBefore = current->exists;
    r.beforeHash = currentHash;
    r.beforeBytes = static_cast<int64_t>(current->bytes.size());
    r.backupFile = backupFileName(r.index);
    // A target that existed before gets its backup bytes back. One the transaction created is
    // deleted again.
    if (op.existedBefore) {
      auto before = platform::readWholeFile(transactionBackupPath(stored->folder, op));
      if (!before) return fail(before.error());
      r.afterHash = op.beforeHash;
      r.afterBytes = static_cast<int64_t>(before->size());
      r.stagedFile = stagedFileName(r.index);
      p.content = std::move(*before);
    } else {
      r.deleteTarget = true;
    }
    reverse.push_back(std::move(p));
  }
  if (!conflicts.empty()) return fail(rejectedFileTransactionResult(std::move(conflicts)));
  return commitPreparedFileTransaction(files, reverse, undone.id);
}

ToolResult fsUndo(FileTransactions& files, const JsonMap& args) {
  std::string transactionId = trimmedText(args, "transactionId");
  // "transaction_id" is used only when "transactionId" is missing or blank after trimming. A
  // transaction id takes precedence over any backupId.
  if (transactionId.empty()) transactionId = trimmedText(args, "transaction_id");
  if (!transactionId.empty()) return undoFileTransaction(files, transactionId);
  std::string backupId = trimmedText(args, "backupId");
  if (backupId.empty()) return fail("backupId is required");
  return restoreFileBackup(files, backupId);
}

}  // namespace havrel
