#pragma once
// One output stream of a job: the newest bytes it wrote, at most a fixed
// number of them (older bytes are dropped and counted), addressed by absolute
// offsets since the job started. Not synchronized: the job's lock guards it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace havrel {

// Bytes kept of each stream of a job (4 MiB).
inline constexpr size_t kJobOutputLimit = size_t{4} << 20;

class JobOutput {
 public:
  explicit JobOutput(size_t capacity = kJobOutputLimit) : capacity_(capacity) {}

  void append(const char* bytes, size_t size);

  // Bytes written since the start.
  uint64_t end() const { return end_; }
  // The offset of the oldest byte kept: the count of bytes dropped.
  uint64_t start() const { return end_ - kept_.size(); }
  // The kept bytes from `from` up to `to`; both within [start(), end()].
  std::string copy(uint64_t from, uint64_t to) const;

 private:
  size_t capacity_;
  // The byte at offset p is at p % capacity_; it grows to capacity_ and then
  // stays that size, so it always holds min(end_, capacity_) bytes.
  std::string kept_;
  uint64_t end_ = 0;
};

// What a read from an offset gives.
struct OutputSlice {
  std::string text;       // bytes as written; the JSON writer shows invalid UTF-8 as U+FFFD
  uint64_t next = 0;      // where the next read starts
  uint64_t dropped = 0;   // bytes between the offset asked for and the first byte given
};

// The bytes from offset (an offset before start() reads from the oldest kept
// character on and counts what was skipped) to the end, never ending inside
// a character unless the stream has ended (then an incomplete sequence is
// shown, as U+FFFD). An offset past end() is clamped to it.
OutputSlice readOutput(const JobOutput& output, uint64_t offset, bool streamEnded);

}  // namespace havrel
