#include "platform/windows/system_path.h"

#include <windows.h>

#include "platform/windows/utf16.h"
#include "platform/windows/win_error.h"

namespace havrel::platform {
namespace {

// CreateDirectoryW's limit (MAX_PATH less room for an 8.3 name) is the
// lowest of the classic limits.
constexpr size_t kClassicLimit = 248;

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool isDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

std::wstring longPathForm(std::wstring path) {
  if (path.size() < kClassicLimit) return path;
  // Already in a device form: \\?\... or \\.\...
  if (path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) && (path[2] == L'?' || path[2] == L'.') &&
      isSeparator(path[3]))
    return path;

  std::wstring out;
  size_t restStart;
  if (isDriveLetter(path[0]) && path[1] == L':' && isSeparator(path[2])) {
    out = L"\\\\?\\";
    out.append(path, 0, 2);
    restStart = 2;
  } else if (isSeparator(path[0]) && isSeparator(path[1]) && !isSeparator(path[2])) {
    out = L"\\\\?\\UNC";
    restStart = 1;  // "\server\share\..." follows
  } else {
    return path;  // relative, or rooted on the current drive: the system resolves it
  }
  size_t i = restStart;
  while (i < path.size()) {
    if (isSeparator(path[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    std::wstring_view element(path.data() + i, end - i);
    if (element == L"..") return path;  // resolving it here could change the meaning; leave it to the system
    if (element != L".") {
      out += L'\\';
      out += element;
    }
    i = end;
  }
  if (out.size() == 6 && out[5] == L':') out += L'\\';  // a drive's root needs its separator
  return out;
}

Result<std::wstring> systemPath(std::string_view op, std::string_view path, std::wstring_view suffix) {
  if (path.find('\0') != std::string_view::npos || !isValidUtf8(path))
    return fail(winFileError(op, path, ERROR_INVALID_NAME));
  std::wstring wide = widen(path);
  wide.append(suffix);
  return longPathForm(std::move(wide));
}

}  // namespace havrel::platform
