// Reading files in pieces. Only files on a disk are read: a device such as
// CON or a named pipe could keep a read waiting for ever, so opening one
// fails at once ("not a regular file"), and readRegularFile calls it
// NotRegularFile. NUL is such a device too.
#include "platform/file_reading.h"

#include <algorithm>

#include "platform/windows/open_file.h"
#include "platform/windows/win_error.h"

namespace havrel::platform {
namespace {

// Backup semantics let a folder be opened, so that reading one says "is a
// directory" as on POSIX rather than "access is denied".
constexpr DWORD kReadFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN;

}  // namespace

struct SequentialFile::Handle {
  UniqueHandle file;
  bool folder = false;
};

SequentialFile::SequentialFile(std::unique_ptr<Handle> handle, std::string path)
    : handle_(std::move(handle)), path_(std::move(path)) {}

SequentialFile::SequentialFile(SequentialFile&& other) noexcept = default;

SequentialFile::~SequentialFile() = default;

Result<SequentialFile> SequentialFile::open(const std::string& path) {
  auto file = openFile(path, GENERIC_READ, OPEN_EXISTING, kReadFlags);
  if (!file) return fail(file.error());
  auto facts = handleFacts(file->get(), path);
  if (!facts) return fail(facts.error());
  if (facts->kind == HandleKind::Other) return fail(notRegularFileError("open", path));
  auto handle = std::make_unique<Handle>();
  handle->file = std::move(*file);
  handle->folder = facts->kind == HandleKind::Folder;
  return SequentialFile(std::move(handle), path);
}

Result<size_t> SequentialFile::read(char* destination, size_t capacity) {
  if (handle_->folder) return fail(isFolderError("read", path_));
  return readSome(handle_->file.get(), destination, capacity, path_);
}

ReadOutcome readRegularFile(const std::string& path, size_t maxBytes, FileBytes& out, Error* error) {
  out.size = 0;
  auto failed = [&](const Error& e) {
    if (error) *error = e;
    out.size = 0;
    return ReadOutcome::Failed;
  };
  auto file = openFile(path, GENERIC_READ, OPEN_EXISTING, kReadFlags);
  if (!file) return failed(file.error());
  auto facts = handleFacts(file->get(), path);
  if (!facts) return failed(facts.error());
  if (facts->kind != HandleKind::File) return ReadOutcome::NotRegularFile;
  if (facts->size > maxBytes) return ReadOutcome::TooLarge;
  // One byte of room beyond the limit tells a file that grew since.
  size_t want = static_cast<size_t>(facts->size) + 1;
  if (want > maxBytes + 1) want = maxBytes + 1;
  if (out.storage.size() < want) out.storage.resize(want);
  for (;;) {
    if (out.size == out.storage.size()) {
      if (out.size > maxBytes) {
        out.size = 0;
        return ReadOutcome::TooLarge;
      }
      out.storage.resize(std::min(out.storage.size() * 2, maxBytes + 1));
    }
    size_t room = out.storage.size() - out.size;
    auto n = readSome(file->get(), out.storage.data() + out.size, room, path);
    if (!n) return failed(n.error());
    if (*n == 0) break;
    out.size += *n;
    // A file's read comes back short only at its end; ending where the size
    // said it ends, the file is whole without a read that returns nothing.
    if (*n < room && out.size == facts->size) break;
  }
  if (out.size > maxBytes) {
    out.size = 0;
    return ReadOutcome::TooLarge;
  }
  return ReadOutcome::Read;
}

}  // namespace havrel::platform
