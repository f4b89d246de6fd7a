#include "platform/durable_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/system.h"

namespace havrel::platform {
namespace {

std::atomic<bool> flushing{true};

Error pathError(const char* op, const std::string& path, int code) {
  return makeError(std::string(op) + " " + path + ": " + systemErrorText(code));
}

int fsyncRetrying(int fd) {
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

void setFlushToDisk(bool on) { flushing.store(on); }
bool flushToDisk() { return flushing.load(); }

Status writeFileFlushed(const std::string& path, std::string_view bytes, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return fail(pathError("open", path, errno));
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      ::close(fd);
      return fail(pathError("write", path, code));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (flushToDisk() && fsyncRetrying(fd) != 0) {
    int code = errno;
    ::close(fd);
    return fail(pathError("fsync", path, code));
  }
  if (::close(fd) != 0) return fail(pathError("close", path, errno));
  return {};
}

Status flushFolder(const std::string& path) {
  if (!flushToDisk()) return {};
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(pathError("open", path, errno));
  int rc = fsyncRetrying(fd);
  int code = errno;
  ::close(fd);
  // Some file systems cannot flush a folder; their entries are as durable as
  // they get.
  if (rc != 0 && code != EINVAL && code != ENOTSUP) return fail(pathError("fsync", path, code));
  return {};
}

Status makeFoldersFlushed(const std::string& path, unsigned mode) {
  if (path.empty()) return fail("mkdir : no such file or directory");
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string current = path.substr(0, next);
    pos = next + 1;
    if (current.empty()) continue;
    if (::mkdir(current.c_str(), static_cast<mode_t>(mode)) == 0) {
      if (auto flushed = flushFolder(parentFolder(current)); !flushed) return flushed;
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

Status copyPermissionBits(const std::string& model, const std::string& path) {
  struct stat st;
  if (::stat(model.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return fail(pathError("stat", model, errno));
  }
  if (::chmod(path.c_str(), st.st_mode & 07777) != 0) return fail(pathError("chmod", path, errno));
  return {};
}

std::string parentFolder(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace havrel::platform
