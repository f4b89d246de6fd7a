// Where a path's symbolic links lead: the system resolves them when the path
// is opened, and names the file it reached.
#include <windows.h>

#include <string_view>

#include "platform/file_system.h"
#include "platform/windows/handle.h"
#include "platform/windows/reparse.h"
#include "platform/windows/system_path.h"
#include "platform/windows/utf16.h"
#include "platform/windows/win_error.h"

namespace havrel::platform {
namespace {

// The drive-letter or UNC form of a final path the system gives as
// "\\?\C:\..." or "\\?\UNC\server\share\...".
std::wstring withoutDevicePrefix(std::wstring path) {
  constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
  constexpr std::wstring_view kLong = L"\\\\?\\";
  if (path.starts_with(kUnc)) return L"\\\\" + path.substr(kUnc.size());
  if (path.starts_with(kLong)) return path.substr(kLong.size());
  return path;
}

bool isSymbolicLink(const std::wstring& wide) {
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return false;
  ::FindClose(search);
  return isLinkReparsePoint(found.dwFileAttributes, found.dwReserved0);
}

}  // namespace

Result<std::string> followLinks(const std::string& path) {
  auto wide = systemPath("open", path);
  if (!wide) return fail(wide.error());
  const DWORD attributes = ::GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD code = ::GetLastError();
    if (fileErrorKindOf(code) == FileErrorKind::NotFound) return path;
    return fail(winFileError("open", path, code));
  }
  // Only a link is resolved, so that any other path keeps the spelling the
  // user gave (a substituted drive, a short name).
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !isSymbolicLink(*wide)) return path;
  UniqueHandle file(::CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return fail(winFileError("open", path, ::GetLastError()));
  std::wstring final(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetFinalPathNameByHandleW(file.get(), final.data(), static_cast<DWORD>(final.size()),
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return fail(winFileError("open", path, ::GetLastError()));
    if (n < final.size()) {
      final.resize(n);
      break;
    }
    final.resize(n);  // n counts the closing NUL when the room was short
  }
  return narrow(withoutDevicePrefix(std::move(final)));
}

}  // namespace havrel::platform
