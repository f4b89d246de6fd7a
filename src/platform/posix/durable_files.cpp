// File steps that are on disk once they return: contents are flushed before a
// rename relies on them, and a folder is flushed after a name in it was
// created, renamed or removed. A crash or power loss then leaves a renamed
// file either wholly old or wholly new.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/crypto.h"
#include "platform/file_system.h"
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

// Gives path the permission bits of model when model is an existing file;
// does nothing when model is missing.
Status copyPermissionBits(const std::string& model, const std::string& path) {
  struct stat st;
  if (::stat(model.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return fail(pathError("stat", model, errno));
  }
  if (::chmod(path.c_str(), st.st_mode & 07777) != 0) return fail(pathError("chmod", path, errno));
  return {};
}

// Eight hexadecimal digits that no other writer of the folder will pick.
Result<std::string> randomSuffix() {
  auto bytes = randomBytes(4);
  if (!bytes) return fail(bytes.error());
  return hexLower(*bytes);
}

}  // namespace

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

Status makeFoldersFlushed(const std::string& path, Access access) {
  return makeFolders(path, access, [](const std::string& created) { return flushFolder(parentFolder(created)); });
}

Status replaceFileDurably(const std::string& path, std::string_view bytes) {
  auto suffix = randomSuffix();
  if (!suffix) return fail(suffix.error());
  const std::string temporary = path + ".havrel-" + *suffix + ".tmp";
  if (auto written = writeFileFlushed(temporary, bytes, Access::Shared); !written) return written;
  // A private file must not become readable to others by being rewritten.
  if (auto kept = copyPermissionBits(path, temporary); !kept) {
    (void)removeFileIfPresent(temporary);
    return kept;
  }

  auto renamed = renameIfPresent(temporary, path);
  if (!renamed || !*renamed) {
    // The rename over the target was refused: move the target aside first.
    auto asideSuffix = randomSuffix();
    if (!asideSuffix) {
      (void)removeFileIfPresent(temporary);
      return fail(asideSuffix.error());
    }
    const std::string aside = path + ".havrel-old-" + *asideSuffix;
    auto movedAside = renameIfPresent(path, aside);
    if (!movedAside) {
      (void)removeFileIfPresent(temporary);
      return fail(movedAside.error());
    }
    auto second = renameIfPresent(temporary, path);
    if (!second || !*second) {
      if (*movedAside) (void)renameIfPresent(aside, path);
      (void)removeFileIfPresent(temporary);
      if (!second) return fail(second.error());
      return fail(pathError("rename", temporary + " " + path, ENOENT));
    }
    if (*movedAside) (void)removeFileIfPresent(aside);
  }
  // The rename is done and cannot be taken back here: a folder that refuses
  // to flush must not turn a replaced file into a reported failure (the
  // caller would then leave it unrestored), so this flush is best effort.
  (void)flushFolder(parentFolder(path));
  return {};
}

}  // namespace havrel::platform
