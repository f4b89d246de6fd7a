#pragma once
// config.json: the secret, the permission mode and the trusted tokens.
#include <string>
#include <string_view>
#include <vector>

namespace havrel {

// "secret", "permissionMode", "trustedTokens", "approvalsAt", written in
// that order.
struct Config {
  std::string Secret;
  std::string PermissionMode;
  std::vector<std::string> TrustedTokens;
  std::string ApprovalsAt = "page";
};

// Reads config.json text into out. A member of the wrong kind (or an item of
// trustedTokens that is neither text nor null) refuses the whole text, as
// does text that is not JSON or neither an object nor null; unknown members
// are passed over and a null leaves its field as it was. "approvalsAt", added
// later, is read leniently: a file from before it, or one with a member of
// another kind, still keeps its secret and pairing. After a refusal out
// may hold some members already read: the caller discards it.
bool decodeConfig(std::string_view text, Config& out);

// The file's text: indented, keys in declared order.
std::string encodeConfig(const Config& config);

}  // namespace havrel
