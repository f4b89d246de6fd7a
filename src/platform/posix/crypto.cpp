// Random bytes and SHA-256 from OpenSSL's libcrypto.
#include "platform/crypto.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

namespace havrel::platform {

Result<std::string> randomBytes(size_t n) {
  std::string out(n, '\0');
  if (n && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
    return fail("crypto/rand: random source failed");
  return out;
}

std::string sha256(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

}  // namespace havrel::platform
