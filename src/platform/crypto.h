#pragma once
// Cryptographic random bytes and SHA-256 from the system (OpenSSL's libcrypto
// on POSIX systems, BCrypt on Windows); hexadecimal and Base64 are plain text,
// the same everywhere.
#include <string>
#include <string_view>

#include "core/error.h"

namespace havrel::platform {

// n bytes from the system's cryptographic random source.
Result<std::string> randomBytes(size_t n);

// The 32-byte SHA-256 digest of the bytes.
std::string sha256(std::string_view bytes);

// Lower-case hexadecimal, two digits a byte, high nibble first.
std::string hexLower(std::string_view bytes);

// Standard alphabet with "=" padding.
std::string base64Encode(std::string_view bytes);
Result<std::string> base64Decode(std::string_view text);

// RFC 4648 section 5 alphabet ("-", "_"), no padding.
std::string base64UrlEncode(std::string_view bytes);

}  // namespace havrel::platform
