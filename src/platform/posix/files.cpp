#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/posix/path_error.h"
#include "platform/posix/write_all.h"

namespace havrel::platform {
Status makeFolders(const std::string& path, unsigned mode, const std::function<Status(const std::string&)>& created) {
  if (path.empty()) return fail("mkdir : no such file or directory");
  // The common case, a folder that is already there, costs one stat rather
  // than a mkdir and a stat for every element of the path.
  if (struct stat st; ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string current = path.substr(0, next);
    pos = next + 1;
    if (current.empty()) continue;
    if (::mkdir(current.c_str(), static_cast<mode_t>(mode)) == 0) {
      if (!created) continue;
      if (auto done = created(current); !done) return done;
      continue;
    }
    int code = errno;
    if (code == EEXIST) {
      struct stat st;
      if (::stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      return fail(pathError("mkdir", current, ENOTDIR));
    }
    return fail(pathError("mkdir", current, code));
  }
  return {};
}

Result<std::string> readWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(pathError("open", path, errno));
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
      return fail(pathError("read", path, code));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

Status writeWholeFile(const std::string& path, std::string_view bytes, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return fail(pathError("open", path, errno));
  auto written = writeAll(fd, bytes, path);
  if (::close(fd) != 0 && written) return fail(pathError("close", path, errno));
  return written;
}

Status appendToFile(const std::string& path, std::string_view bytes, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return fail(pathError("open", path, errno));
  ssize_t n;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  int code = errno;
  ::close(fd);
  if (n < 0) return fail(pathError("write", path, code));
  return {};
}

std::string joinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return std::filesystem::path(b).lexically_normal().string();
  std::string joined = std::filesystem::path(a + "/" + b).lexically_normal().string();
  // Cleaned paths carry no trailing separator, except the root itself.
  while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  return joined;
}

}  // namespace havrel::platform
