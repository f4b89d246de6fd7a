/*
 * Restores one file from a single-file backup record. The record is read by id and its path is
 * resolved as a user path. If the file did not exist, the file is removed. Otherwise the base64
 * content is decoded and written whole, after any deletePath the record names is removed.
 */
#include "core/user_path.h"
#include "platform/crypto.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "workspace/change/backup.h"
#include "workspace/change/undo.h"
#include "workspace/whole_file_write.h"

namespace havrel {

ToolResult restoreFileBackup(FileTransactions& files, const std::string& backupId) {
  auto record = readBackup(files, backupId);
  if (!record) return fail(record.error());
  auto path = resolveUserPath(record->path);
  if (!path) return fail(path.error());

  // When the record says the file did not exist, the undo removes it. A removal error fails the
  // call; otherwise the answer reports deleted true whatever the removal found.
  if (!record->existed) {
    auto removed = platform::removeFileIfPresent(*path);
    if (!removed) return fail(removed.error());
    return JsonMap{{"path", *path}, {"backupId", backupId}, {"restored", false}, {"deleted", true}};
  }

  auto content = platform::base64Decode(record->content64);
  if (!content) return fail(content.error());
  std::string removedPath;
  // The deletePath is removed before the content is written. The removedPath stays empty when the
  // record names none.
  if (!record->deletePath.empty()) {
    auto deletePath = resolveUserPath(record->deletePath);
    if (!deletePath) return fail(deletePath.error());
    auto removed = platform::removeFileIfPresent(*deletePath);
    if (!removed) return fail(removed.error());
    removedPath = *deletePath;
  }
  // The parent folders are made first, so a restore still reaches a folder removed since the
  // backup.
  if (auto made = platform::makeFolders(platform::parentFolder(*path), platform::Access::Shared); !made)
    return fail(made.error());
  if (auto written = writeWholeUserFile(*path, *content); !written) return fail(written.error());
  return JsonMap{{"path", *path},
                 {"removedPath", removedPath},
                 {"backupId", backupId},
                 {"restored", true},
                 {"deleted", false},
                 {"bytes", static_cast<int64_t>(content->size())}};
}

}  // namespace havrel
