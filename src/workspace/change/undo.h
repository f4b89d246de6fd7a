#pragma once
// Undo of transactions and single-file backups.
#include <string>

#include "workspace/change/file_transactions.h"
#include "core/tool_result.h"
#include "workspace/change/transaction_journal.h"

namespace havrel {

// "transactionId" (or "transaction_id") undoes a committed transaction;
// otherwise "backupId" restores a single-file backup record.
ToolResult fsUndo(FileTransactions& files, const JsonMap& args);

struct StoredFileTransaction {
  FileTransactionJournal journal;
  std::string folder;  // "transactions/<id>" under the data folder
};

// Reads a journal by identifier; identifiers that could leave the
// transactions folder are refused before the disk is touched.
Result<StoredFileTransaction> readFileTransaction(FileTransactions& files, const std::string& id);

// Runs the reverse transaction of a committed one, provided every target
// still holds what that transaction left there; refuses otherwise with one
// content_conflict record per changed target.
ToolResult undoFileTransaction(FileTransactions& files, const std::string& id);

// Puts back the state a backup record holds; compares nothing with the
// file's present content and leaves the record in place.
ToolResult restoreFileBackup(FileTransactions& files, const std::string& backupId);

}  // namespace havrel
