#include "machine/job_output.h"

#include <algorithm>

#include "text/binary_bytes.h"

namespace havrel {

void JobOutput::append(const char* bytes, size_t size) {
  // Of a chunk longer than the whole buffer only its tail can be kept.
  if (size > capacity_) {
    end_ += size - capacity_;
    bytes += size - capacity_;
    size = capacity_;
    kept_.resize(capacity_);  // all of it is overwritten below
  }
  if (kept_.size() < capacity_) {
    size_t room = std::min(size, capacity_ - kept_.size());
    // The whole buffer at once: growing it step by step would hold the old
    // and the new copy at each step and leave the freed ones to the
    // allocator. Pages never written are never resident, so a job that
    // writes little costs little.
    if (kept_.capacity() < capacity_) kept_.reserve(capacity_);
    kept_.append(bytes, room);
    end_ += room;
    bytes += room;
    size -= room;
  }
  while (size > 0) {
    size_t at = static_cast<size_t>(end_ % capacity_);
    size_t n = std::min(size, capacity_ - at);
    std::copy(bytes, bytes + n, kept_.begin() + static_cast<std::ptrdiff_t>(at));
    end_ += n;
    bytes += n;
    size -= n;
  }
}

std::string JobOutput::copy(uint64_t from, uint64_t to) const {
  std::string out;
  out.reserve(static_cast<size_t>(to - from));
  while (from < to) {
    size_t at = static_cast<size_t>(from % capacity_);
    size_t n = static_cast<size_t>(std::min<uint64_t>(to - from, capacity_ - at));
    out.append(kept_, at, n);
    from += n;
  }
  return out;
}

OutputSlice readOutput(const JobOutput& output, uint64_t offset, bool streamEnded) {
  OutputSlice slice;
  uint64_t from = std::min(offset, output.end());
  if (from < output.start()) {
    from = output.start();
    // Dropping may have cut a character: its remaining continuation bytes
    // are skipped with what was dropped.
    std::string head = output.copy(from, std::min(output.end(), from + 3));
    size_t skip = 0;
    while (skip < head.size() && (static_cast<unsigned char>(head[skip]) & 0xC0) == 0x80) ++skip;
    from += skip;
  }
  slice.dropped = from > offset ? from - offset : 0;
  slice.text = output.copy(from, output.end());
  if (!streamEnded) slice.text.resize(wholeCharactersLength(slice.text));
  slice.next = from + slice.text.size();
  return slice;
}

}  // namespace havrel
