#include "core/config_file.h"

#include "core/json.h"
#include "core/json_fields.h"

namespace havrel {

bool decodeConfig(std::string_view text, Config& out) {
  auto parsed = parseJson(text);
  if (!parsed) return false;
  if (parsed->isNull()) return true;
  if (!parsed->isMap()) return false;
  return readTextField(*parsed, "secret", FieldRule::Strict, out.Secret) &&
         readTextField(*parsed, "permissionMode", FieldRule::Strict, out.PermissionMode) &&
         readTextArrayField(*parsed, "trustedTokens", FieldRule::Strict, out.TrustedTokens) &&
         (memberOrNull(*parsed, "approvalsAt").isNull() ||
          readTextField(*parsed, "approvalsAt", FieldRule::Lenient, out.ApprovalsAt));
}

std::string encodeConfig(const Config& config) {
  JsonArray tokens;
  for (const auto& t : config.TrustedTokens) tokens.emplace_back(t);
  JsonRecord record;
  record.add("secret", config.Secret)
      .add("permissionMode", config.PermissionMode)
      .add("trustedTokens", std::move(tokens))
      .add("approvalsAt", config.ApprovalsAt);
  return encodeJsonIndented(Json(std::move(record)));
}

}  // namespace havrel
