#include "text/binary_bytes.h"

#include <cstddef>
#include <cstring>

namespace havrel {
namespace {

// The length of the sequence that begins with lead, and the range its second
// byte must fall in (the Unicode well-formed table); 0 for a byte that cannot
// begin a sequence.
struct SequenceShape {
  size_t length;
  unsigned char secondLow;
  unsigned char secondHigh;
};

SequenceShape shapeOf(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};  // no surrogates
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
  return {0, 0, 0};
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool isBinaryContent(std::string_view bytes, BytesEnd end) {
  // A fast byte search first: most binary files show a NUL early or late.
  if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr) return true;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  size_t at = 0;
  while (at < size) {
    unsigned char lead = data[at];
    if (lead < 0x80) {
      ++at;
      continue;
    }
    SequenceShape shape = shapeOf(lead);
    if (shape.length == 0) return true;
    // Every byte present must fit, whether or not the sequence is complete.
    for (size_t k = 1; k < shape.length && at + k < size; ++k) {
      unsigned char byte = data[at + k];
      bool fits = k == 1 ? byte >= shape.secondLow && byte <= shape.secondHigh : isContinuation(byte);
      if (!fits) return true;
    }
    if (at + shape.length > size) return end == BytesEnd::Whole;
    at += shape.length;
  }
  return false;
}

size_t wholeCharactersLength(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  // A character is at most four bytes: only the last three can begin one
  // that is still incomplete.
  for (size_t back = 1; back <= 3 && back <= size; ++back) {
    const size_t at = size - back;
    if (isContinuation(data[at])) continue;
    SequenceShape shape = shapeOf(data[at]);
    if (shape.length <= back) return size;  // ASCII, complete, or no lead byte
    for (size_t k = 1; k < back; ++k) {
      unsigned char byte = data[at + k];
      bool fits = k == 1 ? byte >= shape.secondLow && byte <= shape.secondHigh : isContinuation(byte);
      if (!fits) return size;
    }
    return at;
  }
  return size;
}

}  // namespace havrel
