#pragma once
// The state every file change shares: the data folder that keeps backups and
// transaction journals, the lock that lets one transaction commit at a time,
// and the two file steps of the commit engine, which tests replace to fail a
// commit at a chosen target.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/error.h"

namespace havrel {

// (source, target) -> error: a replaceable file step of the commit engine.
using TransactionFileOperation = std::function<Status(const std::string&, const std::string&)>;

struct FileTransactions {
  explicit FileTransactions(std::string dataFolder) : dataDir(std::move(dataFolder)) {}

  const std::string dataDir;
  std::mutex commitLock;              // serialises commits, undos and the recovery at start
  std::atomic<int64_t> recovered{0};  // interrupted transactions rolled back at this start

  TransactionFileOperation replaceStep;  // unset: replaceTransactionFile
  TransactionFileOperation restoreStep;  // unset: the engine's own restore
};

}  // namespace havrel
