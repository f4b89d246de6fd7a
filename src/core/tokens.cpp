#include "core/tokens.h"

#include <cstdlib>

#include "platform/crypto.h"

namespace havrel {

Result<std::string> randomToken() {
  auto bytes = platform::randomBytes(32);
  if (!bytes) return std::unexpected(bytes.error());
  return platform::base64UrlEncode(*bytes);
}

std::string randomId(size_t length) {
  auto token = randomToken();
  // Without a random source no identifier is safe to hand out.
  if (!token) std::abort();
  return token->substr(0, length);
}

std::string hashToken(std::string_view secret, std::string_view token) {
  std::string input;
  input.reserve(secret.size() + token.size());
  input.append(secret);
  input.append(token);
  return platform::hexLower(platform::sha256(input));
}

}  // namespace havrel
