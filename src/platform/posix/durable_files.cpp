// File steps that are on disk once they return: contents are flushed before a
// rename relies on them, and a folder is flushed after a name in it was
// created, renamed or removed. A crash or power loss then leaves a renamed
// file either wholly old or wholly new.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/file_system.h"
#include "platform/keep_access.h"
#include "platform/paths.h"
#include "platform/posix/access_modes.h"
#include "platform/posix/errors.h"
#include "platform/posix/write_all.h"

namespace havrel::platform {
namespace {

std::atomic<bool> flushing{true};

int fsyncRetrying(int fd) {
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

Status keepAccessOf(const std::string& model, const std::string& path) {
  struct stat st;
  if (::stat(model.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return fail(pathError("stat", model, errno));
  }
  // Owner and group too, so that a file of a shared group stays the group's.
  // An ordinary user may not give a file away; the copy then stays the
  // creator's, which is no failure. Before chmod, as chown clears the
  // set-user and set-group bits.
  [[maybe_unused]] int owned = ::chown(path.c_str(), st.st_uid, st.st_gid);
  if (::chmod(path.c_str(), st.st_mode & 07777) != 0) return fail(pathError("chmod", path, errno));
  return {};
}

void setFlushToDisk(bool on) { flushing.store(on); }
bool flushToDisk() { return flushing.load(); }

Status writeFileFlushed(const std::string& path, std::string_view bytes, Access access) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, fileModeOf(access));
  if (fd < 0) return fail(pathError("open", path, errno));
  if (auto written = writeAll(fd, bytes, path); !written) {
    ::close(fd);
    return written;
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

}  // namespace havrel::platform
