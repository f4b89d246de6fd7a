/*
 * Turns a missing path into an ordinary answer instead of an error. Each wrapper calls the plain
 * file operation; when the error carries the not-found mark it returns an empty optional or false,
 * and any other error passes through unchanged.
 */
#include "platform/optional_files.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_ops.h"
#include "platform/files.h"
#include "platform/posix/path_error.h"

namespace havrel::platform {

Result<std::optional<std::string>> readFileIfPresent(const std::string& path) {
  auto bytes = readWholeFile(path);
  if (bytes) return std::optional<std::string>(std::move(*bytes));
  if (isNotFound(bytes.error())) return std::optional<std::string>();
  return fail(bytes.error());
}

Result<bool> removeFileIfPresent(const std::string& path) {
  auto removed = removeFile(path);
  if (removed) return true;
  if (isNotFound(removed.error())) return false;
  return fail(removed.error());
}

Result<bool> renameIfPresent(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  int code = errno;
  // ENOENT from rename can also mean a missing destination folder, so lstat checks the source, and
  // false comes back only when the source itself is gone.
  if (code == ENOENT) {
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0 && errno == ENOENT) return false;
  }
  return fail(pathError("rename", from + " " + to, code));
}

}  // namespace havrel::platform
