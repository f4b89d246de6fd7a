#pragma once
// Finishing, at start, the transactions a crash left half done. A journal
// found in "committing" or "rolling_back" is rolled back from its backup
// copies with the engine's own rollback, so every target is wholly what it
// was before; one in "recovery_required" gets its outstanding targets
// restored again. A "prepared" journal touched nothing and is left alone,
// as are the final states. Only targets that hold the transaction's before
// or after content (or an existing target that is now missing) are restored:
// anything else was changed by someone since, and is left as it is, which
// keeps the journal at "recovery_required" with that reason. The bridge's
// replace temporaries beside each target ("<target>.havrel-<8 hex>.tmp",
// "<target>.havrel-old-<8 hex>") are removed, except beside a target that
// could not be restored, where they may be the only old copy.
//
// Run it before the bridge serves and after it owns its port: a second
// bridge over the same data folder would roll back the first one's commit
// in flight.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workspace/change/file_transactions.h"
#include "workspace/change/transaction_journal.h"

namespace havrel {

struct TransactionRecovery {
  std::string id;          // the transaction folder's name
  std::optional<TransactionState> foundState;  // the journal's state as found; none when unreadable
  // RolledBack or RecoveryRequired as written; none when the journal could
  // not be read or parsed (then `problems` says why and nothing moved).
  std::optional<TransactionState> state;
  std::vector<std::string> restoredPaths;  // put back by this pass
  std::vector<std::string> problems;       // "<path>: <reason>", or the journal's own error
  int removedTemporaries = 0;
};

// Scans "transactions" in the data folder, newest identifier first, and
// finishes each interrupted journal under the commit lock. Returns one entry per
// journal it acted on or could not read; folders without a journal (a commit
// killed before its first journal write) are skipped.
std::vector<TransactionRecovery> recoverInterruptedTransactions(FileTransactions& files);

// The startup-log line of one entry.
std::string recoveryLogLine(const TransactionRecovery& recovery);

// Whether a folder entry named `entry` is one of replaceFileDurably's
// temporaries for the file named `target` in the same folder.
bool isReplaceTemporaryOf(std::string_view entry, std::string_view target);

}  // namespace havrel
