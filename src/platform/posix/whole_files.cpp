// Whole-file reads and writes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system.h"
#include "platform/posix/access_modes.h"
#include "platform/posix/errors.h"
#include "platform/posix/write_all.h"

namespace havrel::platform {

Result<std::string> readWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(pathError("open", path, errno));
  std::string out;
  struct stat st;
  // The size from fstat only presizes the buffer. Reading goes on to end of file, so a file that
  // grows or reports size 0 is still read whole.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved before close, because close may overwrite it.
      int code = errno;
      ::close(fd);
      return fail(pathError("read", path, code));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

Status writeWholeFile(const std::string& path, std::string_view bytes, Access access) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, fileModeOf(access));
  if (fd < 0) return fail(pathError("open", path, errno));
  auto written = writeAll(fd, bytes, path);
  // A close error is reported only when the write succeeded; otherwise the earlier write error is
  // the one returned.
  if (::close(fd) != 0 && written) return fail(pathError("close", path, errno));
  return written;
}

Status checkWritable(const std::string& path) {
  // O_NONBLOCK: a named pipe without a reader must not hold this open.
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(pathError("open", path, errno));
  ::close(fd);
  return {};
}

Status appendToFile(const std::string& path, std::string_view bytes, Access access) {
  // O_APPEND places each write at the current end of the file, even with other writers.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, fileModeOf(access));
  if (fd < 0) return fail(pathError("open", path, errno));
  ssize_t n;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  // Saved before close, so the reported error belongs to the write.
  int code = errno;
  ::close(fd);
  if (n < 0) return fail(pathError("write", path, code));
  return {};
}

}  // namespace havrel::platform
