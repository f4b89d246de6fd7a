/*
 * Wraps OpenSSL for random bytes, SHA-256 and standard Base64 encoding; hexadecimal, Base64
 * decoding and the URL-safe form are done by hand. base64UrlEncode is built on base64Encode by
 * dropping "=" and mapping "+" and "/" to "-" and "_".
 */
#include "platform/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace havrel::platform {

Result<std::string> randomBytes(size_t n) {
  std::string out(n, '\0');
  // A request for zero bytes skips the random source and returns an empty string.
  if (n && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
    return fail("crypto/rand: random source failed");
  return out;
}

std::string sha256(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string hexLower(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string base64Encode(std::string_view bytes) {
  // Four characters for each started group of three bytes: 5 bytes give 8 characters; the size is
  // then set to the count EVP_EncodeBlock returns.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

Result<std::string> base64Decode(std::string_view text) {
  static const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Empty text passes this check and decodes to an empty string.
  if (text.size() % 4 != 0) return fail("illegal base64 data: length is not a multiple of 4");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t acc = 0;
    int pad = 0;
    for (size_t k = 0; k < 4; ++k) {
      char c = text[i + k];
      uint32_t v = 0;
      if (c == '=') {
        // Padding only at the very end, and at most two characters.
        if (i + 4 != text.size() || k < 2) return fail("illegal base64 data at input byte " + std::to_string(i + k));
        ++pad;
      } else {
        // Once an "=" was seen in the last group, any later character that is not "=" fails, so
        // "ab=c" is refused.
        if (pad) return fail("illegal base64 data at input byte " + std::to_string(i + k));
        auto pos = alphabet.find(c);
        if (pos == std::string_view::npos) return fail("illegal base64 data at input byte " + std::to_string(i + k));
        v = static_cast<uint32_t>(pos);
      }
      // Each character adds 6 bits and "=" adds zeros; "TQ==" gives T=19, Q=16, so (acc >> 16) is
      // 19 * 4 + 1 = 77, "M", and two pads keep only that byte.
      acc = (acc << 6) | v;
    }
    out.push_back(static_cast<char>((acc >> 16) & 0xFF));
    if (pad < 2) out.push_back(static_cast<char>((acc >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(acc & 0xFF));
  }
  return out;
}

// Padding is removed before the alphabet swap, so the result never ends in "=".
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
