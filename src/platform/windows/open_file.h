#pragma once
// Opening files the way the whole platform layer does, and the steps that
// follow most openings.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "platform/file_system.h"
#include "platform/windows/handle.h"

namespace havrel::platform {

// CreateFileW with every sharing mode, so that other programs and the bridge
// itself may read, write, rename and delete the file while it is open, as on
// POSIX. A file the call creates gets the permissions of creation. Errors
// read "open <path>: <system text>"; a folder met where a file was meant
// (Windows says "access denied") is IsAFolder.
Result<UniqueHandle> openFile(const std::string& path, DWORD desiredAccess, DWORD disposition, DWORD flags,
                              Access creation = Access::Shared);

// openFile to write a file on a disk, created when missing (OPEN_ALWAYS).
// A device (CON, NUL, COM1) or a pipe is refused before anything is written:
// "open <path>: not a regular file".
Result<UniqueHandle> openFileForWriting(const std::string& path, DWORD desiredAccess, Access creation);

// What an open handle reads from. Other: a device or a pipe (NUL, CON, a
// named pipe), whose reads may never end.
enum class HandleKind { File, Folder, Other };
struct HandleFacts {
  HandleKind kind = HandleKind::Other;
  uint64_t size = 0;
};
Result<HandleFacts> handleFacts(HANDLE file, std::string_view path);

// The error for reading something that is neither a file nor a folder.
Error notRegularFileError(std::string_view op, std::string_view path);

// Reads up to capacity bytes; 0 at the end. A pipe whose writers are gone
// also reads as the end.
Result<size_t> readSome(HANDLE file, char* destination, size_t capacity, std::string_view path);

// Writes every byte at the handle's position, in pieces WriteFile can count;
// "write <path>: <system text>" on failure.
Status writeAll(HANDLE file, std::string_view bytes, std::string_view path);

// FlushFileBuffers, when flushing is on (setFlushToDisk); "fsync <path>: ..."
// on failure.
Status flushFile(HANDLE file, std::string_view path);

}  // namespace havrel::platform
