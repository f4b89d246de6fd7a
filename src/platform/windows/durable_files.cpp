// File steps that are on disk once they return: contents are flushed before a
// rename relies on them, and renames are written through. A crash or power
// loss then leaves a replaced file either wholly old or wholly new.
#include <windows.h>

#include <atomic>

#include "platform/crypto.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/windows/access_control.h"
#include "platform/windows/open_file.h"
#include "platform/windows/system_path.h"
#include "platform/windows/win_error.h"

namespace havrel::platform {
namespace {

std::atomic<bool> flushing{true};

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
  auto file = openFileForWriting(path, GENERIC_WRITE, access);
  if (!file) return fail(file.error());
  if (!::SetEndOfFile(file->get())) return fail(winFileError("truncate", path, ::GetLastError()));
  if (auto written = writeAll(file->get(), bytes, path); !written) return written;
  return flushFile(file->get(), path);
}

Status flushFolder(const std::string& path) {
  if (!flushToDisk()) return {};
  auto wide = systemPath("open", path);
  if (!wide) return fail(wide.error());
  UniqueHandle folder(::CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder) {
    // A missing folder is an error as on POSIX. A folder that may not be
    // opened for writing, or a file system that cannot flush a folder, keeps
    // its entries as durable as it makes them.
    DWORD code = ::GetLastError();
    if (fileErrorKindOf(code) == FileErrorKind::NotFound) return fail(winFileError("open", path, code));
    return {};
  }
  (void)::FlushFileBuffers(folder.get());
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
  if (auto kept = keepAccessOf(path, temporary); !kept) {
    (void)removeFileIfPresent(temporary);
    return kept;
  }

  auto renamed = renameIfPresent(temporary, path);
  if (!renamed || !*renamed) {
    // The rename over the target was refused (a read-only target, or one
    // another program holds open without delete sharing): move the target
    // aside first.
    auto asideSuffix = randomSuffix();
    if (!asideSuffix) {
      (void)removeFileIfPresent(temporary);
      return fail(asideSuffix.error());
    }
    const std::string aside = path + ".havrel-old-" + *asideSuffix;
    auto movedAside = renameIfPresent(path, aside);
    if (!movedAside) {
      (void)removeFileIfPresent(temporary);
      return fail(renamed ? movedAside.error() : renamed.error());
    }
    auto second = renameIfPresent(temporary, path);
    if (!second || !*second) {
      if (*movedAside) (void)renameIfPresent(aside, path);
      (void)removeFileIfPresent(temporary);
      if (!second) return fail(second.error());
      return fail(winFileError("rename", temporary + " " + path, ERROR_FILE_NOT_FOUND));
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
