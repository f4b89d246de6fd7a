#pragma once
// Random identifiers and the keyed digest of pairing tokens.
#include <string>
#include <string_view>

#include "core/error.h"

namespace havrel {

// 43 URL-safe Base64 characters from 32 random bytes. Its prefixes are every
// identifier of the system (approvals 16, sessions 12, backups 8, ...).
Result<std::string> randomToken();

// A prefix of a fresh randomToken; aborts only if the random source is gone.
std::string randomId(size_t length);

// SHA-256 over secret followed by token, as 64 lower-case hex digits.
std::string hashToken(std::string_view secret, std::string_view token);

}  // namespace havrel
