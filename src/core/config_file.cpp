/*
 * Translates config.json text to the Config record and back: decoding reads the older members
 * strictly and the newer ones leniently, and encoding writes the members in a fixed order, adding
 * the agent list only when it has entries.
 */
#include "core/config_file.h"

#include "core/json.h"
#include "core/json_fields.h"

namespace havrel {
namespace {

std::vector<AgentToken> agentTokensOf(const Json& config) {
  std::vector<AgentToken> tokens;
  for (const Json& item : arrayField(config, "agentTokens")) {
    const Json& name = memberOrNull(item, "name");
    const Json& digest = memberOrNull(item, "digest");
    // Duplicate names are not filtered here; an item whose name or digest is missing, not text, or
    // empty is dropped, and the other items are kept.
    if (!name.isString() || !digest.isString() || name.asString().empty() || digest.asString().empty()) continue;
    AgentToken token{name.asString(), digest.asString(), {}};
    readTextField(item, "createdAt", FieldRule::Lenient, token.CreatedAt);
    tokens.push_back(std::move(token));
  }
  return tokens;
}

}  // namespace

bool decodeConfig(std::string_view text, Config& out) {
  auto parsed = parseJson(text);
  if (!parsed) return false;
  // The text "null" succeeds and leaves every field of out as it was.
  if (parsed->isNull()) return true;
  if (!parsed->isMap()) return false;
  // The && chain stops at the first refused member, so the members after it are never read.
  bool read = readTextField(*parsed, "secret", FieldRule::Strict, out.Secret) &&
              readTextField(*parsed, "permissionMode", FieldRule::Strict, out.PermissionMode) &&
              readTextArrayField(*parsed, "trustedTokens", FieldRule::Strict, out.TrustedTokens) &&
              (memberOrNull(*parsed, "approvalsAt").isNull() ||
               readTextField(*parsed, "approvalsAt", FieldRule::Lenient, out.ApprovalsAt));
  // The agent list is replaced only when the other members were read and the member is present and
  // not null; otherwise out keeps its earlier list.
  if (read && !memberOrNull(*parsed, "agentTokens").isNull()) out.AgentTokens = agentTokensOf(*parsed);
  return read;
}

std::string encodeConfig(const Config& config) {
  JsonArray tokens;
  for (const auto& t : config.TrustedTokens) tokens.emplace_back(t);
  JsonRecord record;
  record.add("secret", config.Secret)
      .add("permissionMode", config.PermissionMode)
      .add("trustedTokens", std::move(tokens))
      .add("approvalsAt", config.ApprovalsAt);
  if (!config.AgentTokens.empty()) {
    JsonArray agents;
    for (const AgentToken& agent : config.AgentTokens) {
      JsonRecord item;
      item.add("name", agent.Name).add("digest", agent.Digest).add("createdAt", agent.CreatedAt);
      agents.emplace_back(std::move(item));
    }
    record.add("agentTokens", std::move(agents));
  }
  return encodeJsonIndented(Json(std::move(record)));
}

}  // namespace havrel
