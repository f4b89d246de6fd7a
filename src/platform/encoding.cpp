// Hexadecimal and Base64: plain text, the same on every platform.
#include <cstdint>

#include "platform/crypto.h"

namespace havrel::platform {
namespace {

// The standard Base64 alphabet: a character's index is its 6-bit value, so encoding indexes it and
// decoding uses find() to get the value back.
constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

// Each byte becomes two lowercase digits, high nibble first (0xAB gives "ab"), so the result is
// exactly twice the input length.
std::string hexLower(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Reading bytes as unsigned char keeps values of 0x80 and above from becoming negative indices.
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::string base64Encode(std::string_view bytes) {
  std::string out;
  // Four characters for every started group of three bytes, padding included: 4 bytes reserve 8.
  out.reserve(4 * ((bytes.size() + 2) / 3));
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Packs three bytes big-endian into 24 bits, which are then cut into four 6-bit indices.
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                     static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                     static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 2]));
    out.push_back(kBase64Alphabet[(group >> 18) & 63]);
    out.push_back(kBase64Alphabet[(group >> 12) & 63]);
    out.push_back(kBase64Alphabet[(group >> 6) & 63]);
    out.push_back(kBase64Alphabet[group & 63]);
  }
  // left is 0, 1 or 2. One byte gives two characters and "==", two give three characters and "=".
  // For "M" (0x4D), group is 0x4D0000, indices 19 and 16, so "TQ==".
  const size_t left = bytes.size() - i;
  if (left > 0) {
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left == 2) group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out.push_back(kBase64Alphabet[(group >> 18) & 63]);
    out.push_back(kBase64Alphabet[(group >> 12) & 63]);
    out.push_back(left == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

Result<std::string> base64Decode(std::string_view text) {
  // Empty input passes this check and decodes to an empty string.
  if (text.size() % 4 != 0) return fail("illegal base64 data: length is not a multiple of 4");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t acc = 0;
    int pad = 0;
    for (size_t k = 0; k < 4; ++k) {
      char c = text[i + k];
      uint32_t v = 0;
      // '=' is accepted only in the last quad and only at positions 2 or 3; it adds six zero bits,
      // and the check below rejects any letter after it, so "ab=c" fails.
      if (c == '=') {
        // Padding only at the very end, and at most two characters.
        if (i + 4 != text.size() || k < 2) return fail("illegal base64 data at input byte " + std::to_string(i + k));
        ++pad;
      } else {
        if (pad) return fail("illegal base64 data at input byte " + std::to_string(i + k));
        auto pos = kBase64Alphabet.find(c);
        if (pos == std::string_view::npos) return fail("illegal base64 data at input byte " + std::to_string(i + k));
        v = static_cast<uint32_t>(pos);
      }
      acc = (acc << 6) | v;
    }
    // Padding count sets the byte count: none gives 3 bytes, one '=' gives 2, two give 1.
    out.push_back(static_cast<char>((acc >> 16) & 0xFF));
    if (pad < 2) out.push_back(static_cast<char>((acc >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(acc & 0xFF));
  }
  return out;
}

// URL-safe form: trailing '=' removed, '+' becomes '-' and '/' becomes '_'.
std::string base64UrlEncode(std::string_view bytes) {
  std::string out = base64Encode(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return out;
}

}  // namespace havrel::platform
