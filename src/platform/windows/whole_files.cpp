// Whole-file reads and writes.
#include <windows.h>

#include "platform/file_system.h"
#include "platform/windows/open_file.h"
#include "platform/windows/win_error.h"

namespace havrel::platform {
namespace {

// Backup semantics let a folder be opened, so that reading one says "is a
// directory" as on POSIX rather than "access is denied".
constexpr DWORD kReadFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN;

}  // namespace

Result<std::string> readWholeFile(const std::string& path) {
  auto file = openFile(path, GENERIC_READ, OPEN_EXISTING, kReadFlags);
  if (!file) return fail(file.error());
  auto facts = handleFacts(file->get(), path);
  if (!facts) return fail(facts.error());
  // A device such as CON or a pipe could keep a read waiting for ever.
  if (facts->kind == HandleKind::Other) return fail(notRegularFileError("read", path));
  if (facts->kind == HandleKind::Folder) return fail(isFolderError("read", path));
  std::string out;
  // One byte of room beyond the size tells a file that grew meanwhile.
  out.resize(static_cast<size_t>(facts->size) + 1);
  size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(out.size() * 2);
    auto n = readSome(file->get(), out.data() + used, out.size() - used, path);
    if (!n) return fail(n.error());
    if (*n == 0) break;
    used += *n;
  }
  out.resize(used);
  return out;
}

Status writeWholeFile(const std::string& path, std::string_view bytes, Access access) {
  // Opened and then cut to nothing rather than created anew: a new creation
  // would fail on a hidden file and drop the file's attributes and streams.
  auto file = openFileForWriting(path, GENERIC_WRITE, access);
  if (!file) return fail(file.error());
  if (!::SetEndOfFile(file->get())) return fail(winFileError("truncate", path, ::GetLastError()));
  return writeAll(file->get(), bytes, path);
}

Status checkWritable(const std::string& path) {
  // OPEN_EXISTING creates nothing; a read-only file refuses write access.
  auto file = openFile(path, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (!file) return fail(file.error());
  return {};
}

Status appendToFile(const std::string& path, std::string_view bytes, Access access) {
  // With append access only, each write lands at the end of the file as it
  // is then, even with other writers.
  auto file = openFileForWriting(path, FILE_APPEND_DATA | SYNCHRONIZE, access);
  if (!file) return fail(file.error());
  return writeAll(file->get(), bytes, path);
}

}  // namespace havrel::platform
