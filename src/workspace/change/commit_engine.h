#pragma once
// The journaled commit of prepared whole-file changes to several files. Under
// the commit lock it stages the new contents, writes the journal, checks again that
// no target changed since preparation, backs the targets up, replaces them in
// path order, verifies them by hash and marks the journal "committed"; after
// a failure it restores the replaced targets in reverse order. The folder
// "transactions/<id>" of the data folder keeps the journal, the staged and
// the backup copies afterwards.
#include <string>
#include <vector>

#include "workspace/change/file_transactions.h"
#include "core/tool_result.h"
#include "workspace/change/transaction_journal.h"

namespace havrel {

// The transaction result map, a FileTransactionError once the commit started
// and failed (state "rolled_back" or "recovery_required"), or a plain error
// when it failed before any target could have been touched, or after every
// target was committed (the final journal write).
ToolResult commitPreparedFileTransaction(FileTransactions& files, const std::vector<PreparedFileOperation>& operations,
                                         const std::string& undoOf);

// Records the failure, restores the operations at the applied positions
// (given in application order) from last to first, and returns the
// FileTransactionError carrying the result. The caller holds the commit lock.
Error failFileTransaction(FileTransactions& files, const std::string& folder, FileTransactionJournal& journal,
                          const std::string& failedPath, const std::string& code, const std::string& message,
                          const JsonArray& conflicts, const std::vector<size_t>& applied);

// A target a rollback did not put back, and why.
struct UnrestoredTarget {
  std::string path;
  std::string reason;
};

// The rollback of failFileTransaction, also used to finish a transaction a
// crash interrupted: writes the journal as "rolling_back", restores the
// operations at the applied positions from last to first (the backup copy
// put back when the target existed, the target removed otherwise), then
// writes "rolled_back", or "recovery_required" when a restore failed or
// `unrestorable` (targets the caller will not touch) is not empty. Each such
// target gets a "restore_failed" evidence entry with its reason; paths an
// earlier rollback restored stay in rollback.restoredPaths. Journal write
// errors are ignored. Returns every target left unrestored. The caller holds
// the commit lock.
std::vector<UnrestoredTarget> rollBackFileTransaction(FileTransactions& files, const std::string& folder,
                                                      FileTransactionJournal& journal,
                                                      const std::vector<size_t>& applied,
                                                      const std::vector<UnrestoredTarget>& unrestorable = {});

}  // namespace havrel
