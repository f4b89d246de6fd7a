#pragma once
// Reading files in pieces and into reused buffers. Files are opened without
// blocking, so a named pipe with no writer or a device never hangs a reader;
// reads are bounded by the caller's limit, so an endless device cannot exhaust
// memory. Windows: devices (NUL, CON) and pipes are refused when opened, so
// readRegularFile calls them NotRegularFile. Errors read
// "<op> <path>: <system text>" (see file_system.h).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"

namespace havrel::platform {

// A file open for reading from its start; closed on destruction.
class SequentialFile {
 public:
  static Result<SequentialFile> open(const std::string& path);
  SequentialFile(SequentialFile&& other) noexcept;
  SequentialFile& operator=(SequentialFile&&) = delete;
  ~SequentialFile();

  // Up to capacity bytes into destination; 0 at the end of the file.
  Result<size_t> read(char* destination, size_t capacity);

 private:
  struct Handle;  // the implementation's open file
  SequentialFile(std::unique_ptr<Handle> handle, std::string path);
  std::unique_ptr<Handle> handle_;
  std::string path_;
};

// Bytes of one file in storage that is kept between reads.
struct FileBytes {
  std::string storage;
  size_t size = 0;
  std::string_view view() const { return {storage.data(), size}; }
};

enum class ReadOutcome { Read, NotRegularFile, TooLarge, Failed };

// Reads the whole file into out when it is a regular file (links followed)
// of at most maxBytes; nothing more than maxBytes + 1 bytes is ever held.
// error is set for Failed only, with its kind (a missing file is NotFound).
ReadOutcome readRegularFile(const std::string& path, size_t maxBytes, FileBytes& out, Error* error = nullptr);

// Reads at most maxBytes + 1 bytes of any readable file into out (so a size
// above maxBytes tells the caller the file is too large).
Status readFilePrefix(const std::string& path, size_t maxBytes, std::string& out);

}  // namespace havrel::platform
