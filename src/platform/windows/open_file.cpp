/*
 * Wraps CreateFileW, ReadFile, WriteFile and FlushFileBuffers for the rest of the Windows layer.
 * openFile converts the path, adds creation security only for dispositions that may create a file,
 * and turns access denied on a folder into an is-a-folder error; openFileForWriting adds a refusal
 * of handles not on a disk. handleFacts classifies an open handle so that readers can refuse
 * devices and pipes, and the read and write helpers cap each call at kMaxPiece bytes.
 */
#include "platform/windows/open_file.h"

#include <algorithm>

#include "platform/windows/access_control.h"
#include "platform/windows/system_path.h"
#include "platform/windows/win_error.h"

namespace havrel::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Pieces of 1 GiB fit a DWORD count: writeAll sends a 3 GiB buffer in three calls, while readSome
// returns at most 1 GiB per call and leaves the rest to its caller.
constexpr size_t kMaxPiece = 1u << 30;  // ReadFile and WriteFile count in DWORD

bool isFolder(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

Result<UniqueHandle> openFile(const std::string& path, DWORD desiredAccess, DWORD disposition, DWORD flags,
                              Access creation) {
  auto wide = systemPath("open", path);
  if (!wide) return fail(wide.error());
  SECURITY_ATTRIBUTES* security = nullptr;
  if (disposition != OPEN_EXISTING && disposition != TRUNCATE_EXISTING) {
    auto made = creationSecurity(creation, false);
    if (!made) return fail(made.error());
    security = *made;
  }
  UniqueHandle file(::CreateFileW(wide->c_str(), desiredAccess, kShareAll, security, disposition, flags, nullptr));
  if (!file) {
    DWORD code = ::GetLastError();
    if (code == ERROR_ACCESS_DENIED && isFolder(*wide)) return fail(isFolderError("open", path));
    return fail(winFileError("open", path, code));
  }
  return file;
}

Result<UniqueHandle> openFileForWriting(const std::string& path, DWORD desiredAccess, Access creation) {
  auto file = openFile(path, desiredAccess, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, creation);
  // The check uses the open handle, so a device name such as NUL, which opens without error, is
  // refused before the caller writes.
  if (file && ::GetFileType(file->get()) != FILE_TYPE_DISK) return fail(notRegularFileError("open", path));
  return file;
}

Result<HandleFacts> handleFacts(HANDLE file, std::string_view path) {
  HandleFacts facts;
  // A device or pipe is left as Other with size 0, without further queries.
  if (::GetFileType(file) != FILE_TYPE_DISK) return facts;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file, &info)) return fail(winFileError("stat", path, ::GetLastError()));
  facts.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? HandleKind::Folder : HandleKind::File;
  facts.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return facts;
}

Error notRegularFileError(std::string_view op, std::string_view path) {
  return fileError(op, path, FileErrorKind::Other, "not a regular file");
}

Result<size_t> readSome(HANDLE file, char* destination, size_t capacity, std::string_view path) {
  DWORD got = 0;
  if (!::ReadFile(file, destination, static_cast<DWORD>(std::min(capacity, kMaxPiece)), &got, nullptr)) {
    DWORD code = ::GetLastError();
    // Both codes end the input rather than fail it: a pipe whose writers closed, or a read past
    // the end.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return size_t{0};
    return fail(winFileError("read", path, code));
  }
  return static_cast<size_t>(got);
}

Status writeAll(HANDLE file, std::string_view bytes, std::string_view path) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(std::min(bytes.size(), kMaxPiece)), &written, nullptr))
      return fail(winFileError("write", path, ::GetLastError()));
    // A disk file takes every byte; a device that takes none must not spin here.
    if (written == 0) return fail(winFileError("write", path, ERROR_WRITE_FAULT));
    bytes.remove_prefix(written);
  }
  return {};
}

Status flushFile(HANDLE file, std::string_view path) {
  // With flushing off this returns success without touching the handle.
  if (flushToDisk() && !::FlushFileBuffers(file)) return fail(winFileError("fsync", path, ::GetLastError()));
  return {};
}

}  // namespace havrel::platform
