#include "workspace/read/byte_finder.h"

#include <array>

namespace havrel {
namespace {

// Higher is more common. Bytes not listed (control bytes, bytes above ASCII,
// rare punctuation) rank 0.
constexpr std::array<unsigned char, 256> makeRanks() {
  std::array<unsigned char, 256> ranks{};
  constexpr std::string_view byFrequency = " etaoinsrlcdhupmf_g\n,.;()bwy=\t*/>-vk\"x0:1{}2'#[]&jzq<";
  for (size_t i = 0; i < byFrequency.size(); ++i)
    ranks[static_cast<unsigned char>(byFrequency[i])] = static_cast<unsigned char>(255 - i);
  // Upper-case letters are rarer than their lower-case forms.
  for (char c = 'A'; c <= 'Z'; ++c) ranks[static_cast<unsigned char>(c)] = ranks[static_cast<unsigned char>(c + 32)] / 2;
  return ranks;
}

constexpr auto kRanks = makeRanks();

}  // namespace

ByteFinder::ByteFinder(std::string needle) : needle_(std::move(needle)) {
  for (size_t i = 1; i < needle_.size(); ++i)
    if (kRanks[static_cast<unsigned char>(needle_[i])] < kRanks[static_cast<unsigned char>(needle_[rareIndex_])])
      rareIndex_ = i;
}

size_t ByteFinder::find(std::string_view haystack, size_t from) const {
  const size_t n = needle_.size();
  if (n == 0) return from <= haystack.size() ? from : std::string_view::npos;
  if (haystack.size() < n || from > haystack.size() - n) return std::string_view::npos;
  const char rare = needle_[rareIndex_];
  const char* base = haystack.data();
  // The rare byte of a match at s sits at s + rareIndex_.
  size_t scan = from + rareIndex_;
  const size_t lastScan = haystack.size() - n + rareIndex_;
  while (scan <= lastScan) {
    const void* hit = std::memchr(base + scan, rare, lastScan + 1 - scan);
    if (!hit) return std::string_view::npos;
    size_t at = static_cast<size_t>(static_cast<const char*>(hit) - base);
    size_t start = at - rareIndex_;
    if (std::memcmp(base + start, needle_.data(), n) == 0) return start;
    scan = at + 1;
  }
  return std::string_view::npos;
}

}  // namespace havrel
