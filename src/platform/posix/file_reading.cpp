#include "platform/file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/errors.h"

namespace havrel::platform {
namespace {

// O_NONBLOCK: opening a pipe with no writer would otherwise wait forever. It
// changes nothing for regular files.
int openForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }

ssize_t readSome(int fd, char* destination, size_t capacity) {
  ssize_t n;
  do {
    n = ::read(fd, destination, capacity);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

struct SequentialFile::Handle {
  int fd;
  ~Handle() { ::close(fd); }
};

SequentialFile::SequentialFile(std::unique_ptr<Handle> handle, std::string path)
    : handle_(std::move(handle)), path_(std::move(path)) {}

Result<SequentialFile> SequentialFile::open(const std::string& path) {
  int fd = openForReading(path);
  if (fd < 0) return fail(pathError("open", path, errno));
  return SequentialFile(std::make_unique<Handle>(fd), path);
}

SequentialFile::SequentialFile(SequentialFile&& other) noexcept = default;

SequentialFile::~SequentialFile() = default;

Result<size_t> SequentialFile::read(char* destination, size_t capacity) {
  ssize_t n = readSome(handle_->fd, destination, capacity);
  if (n < 0) return fail(pathError("read", path_, errno));
  return static_cast<size_t>(n);
}

ReadOutcome readRegularFile(const std::string& path, size_t maxBytes, FileBytes& out, Error* error) {
  out.size = 0;
  int fd = openForReading(path);
  if (fd < 0) {
    if (error) *error = pathError("open", path, errno);
    return ReadOutcome::Failed;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    if (error) *error = pathError("stat", path, errno);
    ::close(fd);
    return ReadOutcome::Failed;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadOutcome::NotRegularFile;
  }
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return ReadOutcome::TooLarge;
  }
  // One byte of room beyond the limit tells a file that grew since fstat.
  size_t want = static_cast<size_t>(st.st_size) + 1;
  if (want > maxBytes + 1) want = maxBytes + 1;
  if (out.storage.size() < want) out.storage.resize(want);
  for (;;) {
    if (out.size == out.storage.size()) {
      if (out.size > maxBytes) {
        ::close(fd);
        out.size = 0;
        return ReadOutcome::TooLarge;
      }
      out.storage.resize(std::min(out.storage.size() * 2, maxBytes + 1));
    }
    size_t room = out.storage.size() - out.size;
    ssize_t n = readSome(fd, out.storage.data() + out.size, room);
    if (n < 0) {
      if (error) *error = pathError("read", path, errno);
      ::close(fd);
      out.size = 0;
      return ReadOutcome::Failed;
    }
    if (n == 0) break;
    out.size += static_cast<size_t>(n);
    // A regular file's read comes back short only at its end; ending where
    // fstat said it ends, the file is whole without a read that returns 0.
    if (static_cast<size_t>(n) < room && out.size == static_cast<size_t>(st.st_size)) break;
  }
  ::close(fd);
  if (out.size > maxBytes) {
    out.size = 0;
    return ReadOutcome::TooLarge;
  }
  return ReadOutcome::Read;
}

}  // namespace havrel::platform
