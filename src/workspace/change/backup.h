#pragma once
// Restorable backup records of single-file edits, kept as 0600 JSON files in
// the data folder's "backups" folder. A record is on disk, whole, when its
// identifier is returned: a crash never leaves a torn one.
#include <string>
#include <string_view>

#include "workspace/change/file_transactions.h"
#include "core/error.h"

namespace havrel {

struct BackupRecord {
  std::string id;
  std::string path;
  std::string deletePath;  // left out of the file when empty
  bool existed = false;
  std::string content64;   // left out of the file when empty
  std::string createdAt;
};

// Records the current state of target; a restore removes deletePath first
// (a move's backup names the moved file's new place there). The target is
// read as the editing tools read (readUserFileIfPresent): a missing one is
// recorded as missing, anything but a regular file of at most 64 MiB is
// refused and no record is written.
Result<std::string> createFileBackup(FileTransactions& files, const std::string& target, const std::string& deletePath = "");

// The same record for a target whose current bytes the caller has just read,
// so the file is not read a second time.
Result<std::string> createFileBackupOfContent(FileTransactions& files, const std::string& target, std::string_view current);

// Reads a record by identifier; identifiers that could leave the backups
// folder are refused before the disk is touched.
Result<BackupRecord> readBackup(FileTransactions& files, const std::string& id);

}  // namespace havrel
