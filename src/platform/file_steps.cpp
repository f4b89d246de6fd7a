// File-system steps built only on the platform's own calls, the same on
// every platform.
#include "platform/file_system.h"
#include "platform/paths.h"

namespace havrel::platform {

// A missing file or parent folder yields an empty optional. Every other error is passed on as it
// is.
Result<std::optional<std::string>> readFileIfPresent(const std::string& path) {
  auto bytes = readWholeFile(path);
  if (bytes) return std::optional<std::string>(std::move(*bytes));
  if (isNotFound(bytes.error())) return std::optional<std::string>();
  return fail(bytes.error());
}

// true when the file was removed, false when it was already missing. Other errors fail.
Result<bool> removeFileIfPresent(const std::string& path) {
  auto removed = removeFile(path);
  if (removed) return true;
  if (isNotFound(removed.error())) return false;
  return fail(removed.error());
}

// The listing's type is trusted when known. An Unknown entry is looked up without following links,
// and a failed lookup counts as not a folder.
bool entryIsFolder(const FolderEntry& entry, const std::string& path) {
  if (entry.type != EntryType::Unknown) return entry.type == EntryType::Directory;
  auto info = entryInfo(path);
  return info && info->isDirectory;
}

Status makeFoldersFlushed(const std::string& path, Access access) {
  // Flushes the parent of each folder made, so its new entry is on disk. A flush failure ends
  // makeFolders.
  return makeFolders(path, access, [](const std::string& created) { return flushFolder(parentFolder(created)); });
}

}  // namespace havrel::platform
