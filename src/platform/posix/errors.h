#pragma once
// errno in the platform's errors: the system's text and the file error of a
// failed file-system call, "<op> <path>: <system text>" with its kind.
#include <string>
#include <string_view>

#include "core/error.h"
#include "platform/file_system.h"

namespace havrel::platform {

// The system's text for an errno value, first letter in lower case
// ("no such file or directory").
std::string systemErrorText(int code);

// ENOENT: NotFound (the path or a folder on the way to it is missing);
// EEXIST: AlreadyExists; ENOTDIR: NotAFolder; EISDIR: IsAFolder; EACCES and
// EPERM: PermissionDenied; anything else Other.
FileErrorKind fileErrorKindOf(int code);

// fileError with the kind and text of code.
Error pathError(std::string_view op, std::string_view path, int code);

}  // namespace havrel::platform
