#include "platform/windows/win_error.h"

#include <windows.h>

#include "platform/windows/utf16.h"

namespace havrel::platform {
namespace {

// FormatMessageW in the given language; empty when it has no text.
std::wstring formatMessage(DWORD code, DWORD language) {
  wchar_t* buffer = nullptr;
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (n > 0 && buffer) text.assign(buffer, n);
  if (buffer) ::LocalFree(buffer);
  return text;
}

}  // namespace

std::string systemErrorText(unsigned long code) {
  // Answers of the bridge are English; a system without English messages
  // gives its own language.
  std::wstring text = formatMessage(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  if (text.empty()) text = formatMessage(code, 0);
  while (!text.empty() && (text.back() == L'.' || text.back() == L' ' || text.back() == L'\r' || text.back() == L'\n'))
    text.pop_back();
  if (text.empty()) return "error " + std::to_string(code);
  std::string out = narrow(text);
  if (out[0] >= 'A' && out[0] <= 'Z') out[0] = static_cast<char>(out[0] - 'A' + 'a');
  return out;
}

FileErrorKind fileErrorKindOf(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:  // a name no file can have is a file that is not there
      return FileErrorKind::NotFound;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return FileErrorKind::AlreadyExists;
    case ERROR_DIRECTORY:
      return FileErrorKind::NotAFolder;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return FileErrorKind::PermissionDenied;
    default:
      return FileErrorKind::Other;
  }
}

Error winFileError(std::string_view op, std::string_view path, unsigned long code) {
  return fileError(op, path, fileErrorKindOf(code), systemErrorText(code));
}

Error isFolderError(std::string_view op, std::string_view path) {
  return fileError(op, path, FileErrorKind::IsAFolder, "is a directory");
}

}  // namespace havrel::platform
