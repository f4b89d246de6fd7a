// Renaming and removing files.
#include <windows.h>

#include "platform/file_system.h"
#include "platform/windows/system_path.h"
#include "platform/windows/win_error.h"

namespace havrel::platform {
namespace {

// MOVEFILE_WRITE_THROUGH makes MoveFileExW return only once the rename is on disk; with flushing
// switched off by setFlushToDisk(false) no flag is added.
DWORD writeThrough() { return flushToDisk() ? MOVEFILE_WRITE_THROUGH : 0; }

struct RenamePaths {
  std::wstring from, to;
};

// Both paths in wide form; errors name both, as every rename error does.
Result<RenamePaths> renamePaths(const std::string& from, const std::string& to) {
  // A failure of either conversion becomes one invalid-name error naming both paths; the
  // conversion's own error is dropped.
  auto source = systemPath("rename", from);
  auto target = systemPath("rename", to);
  if (!source || !target) return fail(winFileError("rename", from + " " + to, ERROR_INVALID_NAME));
  return RenamePaths{std::move(*source), std::move(*target)};
}

// Only a not-found lookup counts as missing; any other failure, such as access denied, counts as
// present, so the caller reports an error rather than false.
bool isMissing(const std::wstring& path) {
  if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  return fileErrorKindOf(::GetLastError()) == FileErrorKind::NotFound;
}

}  // namespace

Result<bool> renameIfPresent(const std::string& from, const std::string& to) {
  auto paths = renamePaths(from, to);
  if (!paths) return fail(paths.error());
  if (::MoveFileExW(paths->from.c_str(), paths->to.c_str(), MOVEFILE_REPLACE_EXISTING | writeThrough())) return true;
  DWORD code = ::GetLastError();
  // NotFound also comes back when the target's folder is missing; checking the source separates
  // nothing to rename (false) from a target that cannot be reached (error).
  if (fileErrorKindOf(code) == FileErrorKind::NotFound && isMissing(paths->from)) return false;
  return fail(winFileError("rename", from + " " + to, code));
}

Status renameWithoutReplacing(const std::string& from, const std::string& to) {
  auto paths = renamePaths(from, to);
  if (!paths) return fail(paths.error());
  // Without MOVEFILE_REPLACE_EXISTING the system refuses an existing target
  // in the same step as the rename (ERROR_ALREADY_EXISTS).
  if (::MoveFileExW(paths->from.c_str(), paths->to.c_str(), writeThrough())) return {};
  return fail(winFileError("rename", from + " " + to, ::GetLastError()));
}

Status removeFile(const std::string& path) {
  auto wide = systemPath("remove", path);
  if (!wide) return fail(wide.error());
  if (::DeleteFileW(wide->c_str())) return {};
  DWORD code = ::GetLastError();
  // DeleteFileW reports both a folder and a read-only file as access denied; the attributes tell
  // which.
  if (code == ERROR_ACCESS_DENIED) {
    const DWORD attributes = ::GetFileAttributesW(wide->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return fail(isFolderError("remove", path));
    // POSIX removes a read-only file from a writable folder; so does this.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        ::SetFileAttributesW(wide->c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
      if (::DeleteFileW(wide->c_str())) return {};
      // The second failure's code is the one reported, and the read-only attribute is put back so
      // the file is left as it was.
      code = ::GetLastError();
      ::SetFileAttributesW(wide->c_str(), attributes);
    }
  }
  return fail(winFileError("remove", path, code));
}

}  // namespace havrel::platform
