#pragma once
// The one rule both process runners use to keep a child's output stream
// within ProcessOptions::outputLimit.
#include <algorithm>
#include <cstddef>
#include <string>

namespace havrel::platform {

// Appends as much of bytes as fits under limit and sets truncated when some
// did not fit. The text never holds more than limit bytes, nor reserves more.
inline void appendWithin(std::string& into, const char* bytes, size_t count, size_t limit, bool& truncated) {
  size_t room = into.size() < limit ? limit - into.size() : 0;
  size_t kept = std::min(count, room);
  if (kept < count) truncated = true;
  if (kept == 0) return;
  if (kept > into.capacity() - into.size())
    into.reserve(std::min(limit, std::max(into.size() + kept, 2 * into.capacity())));
  into.append(bytes, kept);
}

}  // namespace havrel::platform
