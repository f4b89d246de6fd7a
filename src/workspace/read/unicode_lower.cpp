/*
 * Lowers text for case-insensitive matching. ASCII bytes are mapped directly. Valid UTF-8 is
 * lowered one code point at a time through utf8proc, and invalid bytes are copied unchanged. A
 * word-at-a-time routine lowers ASCII buffers and reports whether any other byte was seen.
 */
#include "workspace/read/unicode_lower.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace havrel {

void appendUnicodeLower(std::string_view text, std::string& out) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = bytes[i];
    if (c < 0x80) {
      out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c));
      ++i;
      continue;
    }
    utf8proc_int32_t cp = 0;
    // n is the length of the decoded sequence. A value of zero or less marks invalid or cut-off
    // UTF-8: that one byte is copied and the scan resumes at the next byte.
    utf8proc_ssize_t n = utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
    if (n <= 0) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    utf8proc_uint8_t encoded[4];
    utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_tolower(cp), encoded);
    out.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(m));
    i += static_cast<size_t>(n);
  }
}

std::string unicodeLower(std::string_view text) {
  std::string out;
  // This is only a first guess: lowering can change the length, as when the three-byte KELVIN SIGN
  // becomes "k".
  out.reserve(text.size());
  appendUnicodeLower(text, out);
  return out;
}

bool isAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::span<const std::string> nonAsciiLoweringToAscii() {
  // Built once, on the first call, by testing every code point above ASCII. Surrogates are skipped
  // because they have no UTF-8 form.
  static const std::vector<std::string> forms = [] {
    std::vector<std::string> out;
    for (utf8proc_int32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      if (utf8proc_tolower(cp) >= 0x80) continue;
      utf8proc_uint8_t encoded[4];
      utf8proc_ssize_t m = utf8proc_encode_char(cp, encoded);
      out.emplace_back(reinterpret_cast<const char*>(encoded), static_cast<size_t>(m));
    }
    return out;
  }();
  return forms;
}

bool asciiLowerInto(const char* source, size_t n, char* destination) {
  // Eight bytes at a time: a byte in 'A'..'Z' gains 0x20; others stay.
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  uint64_t seen = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, source + i, 8);
    seen |= word;
    uint64_t low7 = word & ~kHigh;
    uint64_t aboveZ = low7 + 0x2525252525252525ull;  // high bit set where byte > 'Z'
    uint64_t fromA = low7 + 0x3f3f3f3f3f3f3f3full;   // high bit set where byte >= 'A'
    // No sum carries between bytes because low7 is at most 0x7F. 'A' 0x41+0x3F reaches 0x80, and
    // 'Z' 0x5A+0x25 stays at 0x7F, so the XOR flags only 'A'..'Z'. ~word drops non-ASCII bytes.
    // 0x80>>2 adds 0x20, so 'M' 0x4D becomes 0x6D.
    uint64_t upper = (fromA ^ aboveZ) & ~word & kHigh;
    word |= upper >> 2;
    std::memcpy(destination + i, &word, 8);
  }
  for (; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(source[i]);
    seen |= c;
    destination[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c);
  }
  // seen ORs every byte, so a high bit anywhere means non-ASCII.
  return (seen & kHigh) != 0;
}

}  // namespace havrel
