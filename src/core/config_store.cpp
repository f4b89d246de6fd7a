#include "core/config_store.h"

#include <filesystem>

#include "core/json.h"
#include "core/tokens.h"
#include "platform/file_system.h"

namespace havrel {
namespace {

// Decodes config.json; a value of the wrong type fails the whole decode.
// Unknown keys are ignored, a null leaves the field as it was.
bool decodeConfig(std::string_view text, Config& out) {
  auto parsed = parseJson(text);
  if (!parsed) return false;
  if (parsed->isNull()) return true;
  if (!parsed->isMap()) return false;
  for (const auto& [key, value] : parsed->asMap()) {
    if (value.isNull()) continue;
    if (key == "secret" || key == "permissionMode") {
      if (!value.isString()) return false;
      (key == "secret" ? out.Secret : out.PermissionMode) = value.asString();
    } else if (key == "trustedTokens") {
      if (!value.isArray()) return false;
      out.TrustedTokens.clear();
      for (const auto& item : value.asArray()) {
        if (item.isNull())
          out.TrustedTokens.emplace_back();
        else if (item.isString())
          out.TrustedTokens.push_back(item.asString());
        else
          return false;
      }
    }
  }
  return true;
}

std::string encodeConfig(const Config& config) {
  JsonArray tokens;
  for (const auto& t : config.TrustedTokens) tokens.emplace_back(t);
  JsonRecord record;
  record.add("secret", config.Secret)
      .add("permissionMode", config.PermissionMode)
      .add("trustedTokens", std::move(tokens));
  return encodeJsonIndented(Json(std::move(record)));
}

// The configuration holds the secret: an existing file keeps the mode it was
// created with, so narrow it to the owner whenever the bridge loads or saves it.
void keepOwnerOnly(const std::string& path) {
  std::error_code ec;
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
}

}  // namespace

ConfigStore::ConfigStore(std::string path, std::string dataDir)
    : path_(std::move(path)), dataDir_(std::move(dataDir)) {}

Status ConfigStore::saveLocked() {
  if (auto made = platform::makeFolders(dataDir_, platform::Access::Shared); !made) return made;
  auto written = platform::writeWholeFile(path_, encodeConfig(config_), platform::Access::OwnerOnly);
  if (written) keepOwnerOnly(path_);
  return written;
}

Status ConfigStore::load() {
  Config loaded;
  auto text = platform::readWholeFile(path_);
  std::lock_guard lock(mu_);
  if (!text || !decodeConfig(*text, loaded) || loaded.Secret.empty()) {
    auto secret = randomToken();
    if (!secret) return std::unexpected(secret.error());
    config_ = Config{*secret, "ask", {}};
    return saveLocked();
  }
  config_ = std::move(loaded);
  keepOwnerOnly(path_);
  std::string mode(permissionModeName(parsePermissionMode(config_.PermissionMode).value_or(PermissionMode::Ask)));
  if (mode == config_.PermissionMode) return {};
  config_.PermissionMode = mode;
  return saveLocked();
}

PermissionMode ConfigStore::mode() const {
  std::lock_guard lock(mu_);
  return parsePermissionMode(config_.PermissionMode).value_or(PermissionMode::Ask);
}

Status ConfigStore::setMode(PermissionMode mode) {
  std::lock_guard lock(mu_);
  config_.PermissionMode = std::string(permissionModeName(mode));
  return saveLocked();
}

void ConfigStore::setModeTextUnsaved(std::string text) {
  std::lock_guard lock(mu_);
  config_.PermissionMode = std::move(text);
}

bool ConfigStore::paired() const {
  std::lock_guard lock(mu_);
  return !config_.TrustedTokens.empty();
}

bool ConfigStore::isPaired(std::string_view digest) const {
  std::lock_guard lock(mu_);
  for (const auto& trusted : config_.TrustedTokens)
    if (trusted == digest) return true;
  return false;
}

Status ConfigStore::pairOnly(std::string digest) {
  std::lock_guard lock(mu_);
  config_.TrustedTokens = {std::move(digest)};
  return saveLocked();
}

Config ConfigStore::snapshot() const {
  std::lock_guard lock(mu_);
  return config_;
}

}  // namespace havrel
