#include "platform/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/path_error.h"

namespace havrel::platform {

bool isNotFound(const Error& error) {
  for (const Error* e = &error; e != nullptr; e = e->cause.get()) {
    if (e->cause == notFoundMark()) return true;
  }
  return false;
}

Result<FileStatus> fileStatus(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail(pathError("stat", path, errno));
  FileStatus status;
  status.kind = S_ISREG(st.st_mode) ? FileKind::Regular : S_ISDIR(st.st_mode) ? FileKind::Folder : FileKind::Other;
  status.size = static_cast<uint64_t>(st.st_size);
  return status;
}

Status removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return fail(pathError("remove", path, errno));
  return {};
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

}  // namespace havrel::platform
