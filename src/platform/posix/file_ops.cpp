#include "platform/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system.h"

namespace havrel::platform {
namespace {

// The one cause every not-found error points at, so isNotFound survives
// wrapping.
const std::shared_ptr<const Error>& notFoundMark() {
  static const auto mark = std::make_shared<const Error>(makeError(systemErrorText(ENOENT)));
  return mark;
}

Error fileError(const char* op, const std::string& path, int code) {
  Error error = makeError(std::string(op) + " " + path + ": " + systemErrorText(code));
  if (code == ENOENT) error.cause = notFoundMark();
  return error;
}

}  // namespace

bool isNotFound(const Error& error) {
  for (const Error* e = &error; e != nullptr; e = e->cause.get()) {
    if (e->cause == notFoundMark()) return true;
  }
  return false;
}

Result<FileStatus> fileStatus(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail(fileError("stat", path, errno));
  FileStatus status;
  status.kind = S_ISREG(st.st_mode) ? FileKind::Regular : S_ISDIR(st.st_mode) ? FileKind::Folder : FileKind::Other;
  status.size = static_cast<uint64_t>(st.st_size);
  return status;
}

Result<std::string> readFileBytes(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(fileError("open", path, errno));
  std::string out;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      ::close(fd);
      return fail(fileError("read", path, code));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

Status removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return fail(fileError("remove", path, errno));
  return {};
}

Status renameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  int code = errno;
  if (code == EINVAL || code == ENOSYS) {
    // This file system cannot refuse atomically; check, then rename.
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) return fail(fileError("rename", from + " " + to, EEXIST));
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    code = errno;
  }
  return fail(fileError("rename", from + " " + to, code));
}

}  // namespace havrel::platform
