// Renaming and removing files.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system.h"
#include "platform/posix/errors.h"

namespace havrel::platform {

Result<bool> renameIfPresent(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  int code = errno;
  if (code == ENOENT) {
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0 && errno == ENOENT) return false;
  }
  return fail(pathError("rename", from + " " + to, code));
}

Status renameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  int code = errno;
  if (code == EINVAL || code == ENOSYS) {
    // This file system cannot refuse atomically; check, then rename.
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) return fail(pathError("rename", from + " " + to, EEXIST));
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    code = errno;
  }
  return fail(pathError("rename", from + " " + to, code));
}

Status removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return fail(pathError("remove", path, errno));
  return {};
}

}  // namespace havrel::platform
