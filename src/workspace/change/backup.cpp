#include "workspace/change/backup.h"

#include <string_view>

#include "core/json.h"
#include "core/json_fields.h"
#include "core/time_text.h"
#include "core/tokens.h"
#include "platform/crypto.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "workspace/whole_file_read.h"

namespace havrel {
namespace {

std::string backupFolder(const FileTransactions& files) { return platform::joinPath(files.dataDir, "backups"); }

// Milliseconds since the Unix epoch, a hyphen and 8 URL-safe random
// characters: only digits, ASCII letters, "-" and "_".
std::string newBackupId() {
  return epochMillisecondsText() + "-" + randomId(8);
}

Json recordJson(const BackupRecord& record) {
  JsonRecord out;
  out.add("id", Json(record.id));
  out.add("path", Json(record.path));
  if (!record.deletePath.empty()) out.add("deletePath", Json(record.deletePath));
  out.add("existed", Json(record.existed));
  if (!record.content64.empty()) out.add("content64", Json(record.content64));
  out.add("createdAt", Json(record.createdAt));
  return Json(std::move(out));
}

// Records are read strictly (core/json_fields.h): a member of the wrong kind
// is refused by name; an absent or null one stays empty.
Result<BackupRecord> parseRecord(std::string_view text) {
  auto parsed = parseJson(text);
  if (!parsed) return fail(parsed.error());
  if (!parsed->isObject()) return fail("invalid backup record: not an object");
  BackupRecord record;
  std::string_view refused = readTextFields(*parsed,
                                            {{"id", &record.id},
                                             {"path", &record.path},
                                             {"deletePath", &record.deletePath},
                                             {"content64", &record.content64},
                                             {"createdAt", &record.createdAt}},
                                            FieldRule::Strict);
  if (!refused.empty()) return fail("invalid backup record: " + std::string(refused) + " must be a string");
  if (!readBoolField(*parsed, "existed", FieldRule::Strict, record.existed))
    return fail("invalid backup record: existed must be a boolean");
  return record;
}

// Identifiers name a file inside the backups folder and nothing else. A NUL
// byte would cut the name short at the system call, so it is refused too.
bool isSafeBackupId(std::string_view id) {
  return id.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos &&
         id.find("..") == std::string_view::npos;
}

// Gives the record its identifier and time and writes it under backups/.
// The record is flushed under a passing name and then renamed into place, so
// a crash never leaves a torn record, and it is on disk before the caller
// changes the file it holds (which may be written in place).
Result<std::string> storeBackup(const std::string& folder, BackupRecord record) {
  record.id = newBackupId();
  record.createdAt = nowISO();
  auto text = encodeJson(recordJson(record), /*indent=*/true);
  if (!text) return fail(text.error());
  const std::string path = platform::joinPath(folder, record.id + ".json");
  const std::string partial = path + ".partial";
  if (auto written = platform::writeFileFlushed(partial, *text, platform::Access::OwnerOnly); !written) {
    (void)platform::removeFileIfPresent(partial);
    return fail(written.error());
  }
  auto renamed = platform::renameIfPresent(partial, path);
  if (!renamed || !*renamed) {
    (void)platform::removeFileIfPresent(partial);
    if (!renamed) return fail(renamed.error());
    return fail(platform::fileError("rename", partial, platform::FileErrorKind::NotFound, "the record vanished"));
  }
  if (auto flushed = platform::flushFolder(folder); !flushed) return fail(flushed.error());
  return record.id;
}

}  // namespace

Result<std::string> createFileBackup(FileTransactions& files, const std::string& target, const std::string& deletePath) {
  std::string folder = backupFolder(files);
  if (auto made = platform::makeFolders(folder, platform::Access::Shared); !made) return fail(made.error());
  BackupRecord record;
  record.path = target;
  record.deletePath = deletePath;
  auto content = readUserFileIfPresent(target);
  if (!content) return fail(content.error());
  if (*content) {
    record.existed = true;
    record.content64 = platform::base64Encode(**content);
  }
  return storeBackup(folder, std::move(record));
}

Result<std::string> createFileBackupOfContent(FileTransactions& files, const std::string& target, std::string_view current) {
  std::string folder = backupFolder(files);
  if (auto made = platform::makeFolders(folder, platform::Access::Shared); !made) return fail(made.error());
  BackupRecord record;
  record.path = target;
  record.existed = true;
  record.content64 = platform::base64Encode(current);
  return storeBackup(folder, std::move(record));
}

Result<BackupRecord> readBackup(FileTransactions& files, const std::string& id) {
  if (!isSafeBackupId(id)) return fail("invalid backupId");
  auto text = platform::readWholeFile(platform::joinPath(backupFolder(files), id + ".json"));
  if (!text) return fail(text.error());
  auto record = parseRecord(*text);
  if (!record) return record;
  if (record->id != id) return fail("backupId mismatch");
  return record;
}

}  // namespace havrel
