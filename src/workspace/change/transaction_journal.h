#pragma once
// The journal of a multi-file transaction, its operation records, and the
// transaction result map built from it. Records keep their declared key
// order; the commit, rollback, conflict and evidence maps sort their keys.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"

namespace havrel {

// Where a transaction stands. Its text appears only in journals and results:
// "prepared", "committing", "committed", "rolling_back", "rolled_back",
// "recovery_required", and "rejected" for a transaction refused before it
// had a journal. Unknown is any other text a journal holds: recovery leaves
// such a journal alone and undo refuses it, so it is never written.
enum class TransactionState {
  Unknown,
  Prepared,
  Committing,
  Committed,
  RollingBack,
  RolledBack,
  RecoveryRequired,
  Rejected,
};

// The state's text; empty for Unknown.
std::string_view transactionStateText(TransactionState state);
// The state a text names; Unknown for any other text.
TransactionState transactionStateFromText(std::string_view text);

// One target of a transaction. Hashes are 64 lower-case hex digits, empty
// for a missing file.
struct FileTransactionOperation {
  int64_t index = 0;  // position in the prepared list; names the copies
  std::string path;
  bool existedBefore = false;
  std::string beforeHash;
  std::string afterHash;
  int64_t beforeBytes = 0;
  int64_t afterBytes = 0;
  std::string stagedFile;  // empty for a delete
  std::string backupFile;  // set even when the target did not exist
  bool deleteTarget = false;  // "delete"
  int64_t hunks = 0;
  JsonArray applied;
};

// An operation with the complete bytes to write (empty for a delete).
struct PreparedFileOperation {
  FileTransactionOperation operation;
  std::string content;
};

struct FileTransactionCommit {
  std::string startedAt;
  std::string finishedAt;
  std::string failedPath;
  std::vector<std::string> appliedPaths;
};

struct FileTransactionRollback {
  std::string startedAt;
  std::string finishedAt;
  std::vector<std::string> restoredPaths;
  std::vector<std::string> failedPaths;
};

struct FileTransactionJournal {
  std::string id;
  TransactionState state = TransactionState::Unknown;
  std::string createdAt;
  std::string updatedAt;
  std::string undoOf;  // left out when empty
  std::vector<FileTransactionOperation> operations;
  FileTransactionCommit commit;
  FileTransactionRollback rollback;
  JsonArray conflicts;  // conflict maps
  JsonArray evidence;   // evidence maps
};

// Where a transaction keeps its journal and copies: the data folder's
// "transactions/<id>", and in it "backups/<backupFile>" of an operation.
std::string transactionFolder(const std::string& dataDir, const std::string& id);
std::string transactionBackupPath(const std::string& folder, const FileTransactionOperation& operation);

// "%04d.after" and "%04d.before".
std::string stagedFileName(int64_t index);
std::string backupFileName(int64_t index);

Json journalRecord(const FileTransactionJournal& journal);

// Reads journal text back; fails on text that is not a JSON object.
Result<FileTransactionJournal> parseFileTransactionJournal(std::string_view text);

// The transaction result map of a journal (no "error" key).
JsonMap fileTransactionResult(const FileTransactionJournal& journal);

// Paths of the operations at the given positions, in the order given.
std::vector<std::string> appliedTransactionPaths(const FileTransactionJournal& journal,
                                                 const std::vector<size_t>& applied);

// Writes "journal.json" in the transaction folder through a temporary file
// and an atomic replace.
Status writeFileTransactionJournal(const std::string& folder, const FileTransactionJournal& journal);

}  // namespace havrel
