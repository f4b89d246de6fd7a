#include "platform/posix/errors.h"

#include <cerrno>
#include <cstring>

namespace havrel::platform {

std::string systemErrorText(int code) {
  char buf[256];
  // GNU strerror_r returns the text, which may or may not be in buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  std::string s = text;
  // Lower-case first letter, like other system messages of the bridge.
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

FileErrorKind fileErrorKindOf(int code) {
  switch (code) {
    case ENOENT: return FileErrorKind::NotFound;
    case EEXIST: return FileErrorKind::AlreadyExists;
    case ENOTDIR: return FileErrorKind::NotAFolder;
    case EISDIR: return FileErrorKind::IsAFolder;
    case EACCES:
    case EPERM: return FileErrorKind::PermissionDenied;
    default: return FileErrorKind::Other;
  }
}

Error pathError(std::string_view op, std::string_view path, int code) {
  return fileError(op, path, fileErrorKindOf(code), systemErrorText(code));
}

}  // namespace havrel::platform
