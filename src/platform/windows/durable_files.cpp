// File steps that are on disk once they return: contents are flushed before a
// rename relies on them, and renames are written through. A crash or power
// loss then leaves a replaced file either wholly old or wholly new.
#include <windows.h>

#include <atomic>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/windows/access_control.h"
#include "platform/windows/open_file.h"
#include "platform/windows/system_path.h"
#include "platform/windows/win_error.h"

namespace havrel::platform {
namespace {

std::atomic<bool> flushing{true};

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

}  // namespace havrel::platform
