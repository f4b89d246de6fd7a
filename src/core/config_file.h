#pragma once
// config.json: the secret, the permission mode, the trusted tokens, where
// approvals are answered and the agents' tokens.
#include <string>
#include <string_view>
#include <vector>

namespace havrel {

// A token minted for an agent at the machine: only its keyed digest is kept.
struct AgentToken {
  std::string Name;       // 1..64 letters, digits, "-", "_", "."; unique
  std::string Digest;     // hashToken(secret, token)
  std::string CreatedAt;  // local time text
  friend bool operator==(const AgentToken&, const AgentToken&) = default;
};

// "secret", "permissionMode", "trustedTokens", "approvalsAt", "agentTokens",
// written in that order; "agentTokens" only when there is one, so a file
// without agents reads as before.
struct Config {
  std::string Secret;
  std::string PermissionMode;
  std::vector<std::string> TrustedTokens;
  std::string ApprovalsAt = "page";
  std::vector<AgentToken> AgentTokens;
};

// Reads config.json text into out. A member of the wrong kind (or an item of
// trustedTokens that is neither text nor null) refuses the whole text, as
// does text that is not JSON or neither an object nor null; unknown members
// are passed over and a null leaves its field as it was. "approvalsAt", added
// later, is read leniently: a file from before it, or one with a member of
// another kind, still keeps its secret and pairing. "agentTokens", added
// later still, is as lenient: absent, null or not an array reads as none, and
// an item without a text "name" and "digest" is passed over. After a refusal out
// may hold some members already read: the caller discards it.
bool decodeConfig(std::string_view text, Config& out);

// The file's text: indented, keys in declared order.
std::string encodeConfig(const Config& config);

}  // namespace havrel
