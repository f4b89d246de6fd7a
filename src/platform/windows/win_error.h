#pragma once
// Win32 error codes in the platform's errors: the system's text and the file
// error of a failed file-system call, "<op> <path>: <system text>" with its
// kind.
#include <string>
#include <string_view>

#include "core/error.h"
#include "platform/file_system.h"

namespace havrel::platform {

// The system's English text for a GetLastError code, first letter in lower
// case and without the closing period ("the system cannot find the file
// specified"); "error N" when the system has no text for it.
std::string systemErrorText(unsigned long code);

// Missing file, folder, drive or network share, or a name the file system
// cannot hold: NotFound. ERROR_ALREADY_EXISTS and ERROR_FILE_EXISTS:
// AlreadyExists. ERROR_DIRECTORY: NotAFolder. ERROR_ACCESS_DENIED and
// ERROR_PRIVILEGE_NOT_HELD: PermissionDenied. Anything else Other. (Windows
// answers "access denied" where POSIX says "is a directory"; callers that
// can tell check the path and use isFolderError.)
FileErrorKind fileErrorKindOf(unsigned long code);

// fileError with the kind and text of code.
Error winFileError(std::string_view op, std::string_view path, unsigned long code);

// The error of an operation that needs a file but met a folder.
Error isFolderError(std::string_view op, std::string_view path);

}  // namespace havrel::platform
