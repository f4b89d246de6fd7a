#pragma once
// Substring search tuned for long texts that rarely match: memchr runs over
// the needle's rarest byte (by a fixed ranking of byte frequency in source
// code and prose) and the whole needle is compared only where it turns up.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace havrel {

class ByteFinder {
 public:
  explicit ByteFinder(std::string needle);

  // Offset of the first occurrence at or after from, or npos.
  size_t find(std::string_view haystack, size_t from = 0) const;
  const std::string& needle() const { return needle_; }

 private:
  std::string needle_;
  size_t rareIndex_ = 0;
};

}  // namespace havrel
