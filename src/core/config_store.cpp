/*
 * Keeps one in-memory Config behind a mutex and writes it back through saveLocked after each
 * change, with saveLocked expecting the lock held. load must run first: it fills the record,
 * creates a secret when needed and narrows the file to the owner. Readers get copies, so they can
 * use them after the lock is released.
 */
#include "core/config_store.h"

#include <filesystem>

#include "core/tokens.h"
#include "platform/file_system.h"

namespace havrel {
namespace {

// The configuration holds the secret: an existing file keeps the mode it was
// created with, so narrow it to the owner whenever the bridge loads or saves it.
void keepOwnerOnly(const std::string& path) {
  std::error_code ec;
  // The error_code overload does not throw, and a failure to narrow the file is ignored.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
}

}  // namespace

ConfigStore::ConfigStore(std::string path, std::string dataDir)
    : path_(std::move(path)), dataDir_(std::move(dataDir)) {}

Status ConfigStore::saveLocked() {
  // A failure to create the data folder returns before the file is written.
  if (auto made = platform::makeFolders(dataDir_, platform::Access::Shared); !made) return made;
  auto written = platform::writeWholeFile(path_, encodeConfig(config_), platform::Access::OwnerOnly);
  if (written) keepOwnerOnly(path_);
  return written;
}

Status ConfigStore::load() {
  Config loaded;
  // The file is read before the lock is taken; only the decode and the update of config_ happen
  // under it.
  auto text = platform::readWholeFile(path_);
  std::lock_guard lock(mu_);
  if (!text || !decodeConfig(*text, loaded) || loaded.Secret.empty()) {
    auto secret = randomToken();
    if (!secret) return std::unexpected(secret.error());
    // Paired digests and agent tokens in the rejected file are not carried over, so the store
    // starts unpaired and with no agents.
    config_ = Config{*secret, "ask", {}, "page"};
    return saveLocked();
  }
  config_ = std::move(loaded);
  keepOwnerOnly(path_);
  // A stored "bogus" becomes "ask" and is saved at once; a stored text that is already its mode's
  // name returns without writing.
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

ApprovalsAt ConfigStore::approvalsAt() const {
  std::lock_guard lock(mu_);
  return parseApprovalsAt(config_.ApprovalsAt).value_or(ApprovalsAt::Page);
}

Status ConfigStore::setApprovalsAt(ApprovalsAt place) {
  std::lock_guard lock(mu_);
  config_.ApprovalsAt = std::string(approvalsAtName(place));
  return saveLocked();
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
  // Replaces the whole list, so any earlier paired digest stops matching.
  config_.TrustedTokens = {std::move(digest)};
  return saveLocked();
}

Result<bool> ConfigStore::addAgentToken(AgentToken token) {
  std::lock_guard lock(mu_);
  for (const AgentToken& agent : config_.AgentTokens)
    if (agent.Name == token.Name) return false;
  config_.AgentTokens.push_back(std::move(token));
  if (Status saved = saveLocked(); !saved) return std::unexpected(saved.error());
  return true;
}

Result<bool> ConfigStore::revokeAgentToken(std::string_view name) {
  std::lock_guard lock(mu_);
  // Removes every entry with that name, so duplicate names read from a hand-edited file are
  // removed together.
  auto removed = std::erase_if(config_.AgentTokens, [&](const AgentToken& agent) { return agent.Name == name; });
  if (removed == 0) return false;
  if (Status saved = saveLocked(); !saved) return std::unexpected(saved.error());
  return true;
}

std::optional<std::string> ConfigStore::agentWithDigest(std::string_view digest) const {
  std::lock_guard lock(mu_);
  std::optional<std::string> found;
  // Every digest is compared in full, so the time taken says nothing about
  // how close a guess came.
  for (const AgentToken& agent : config_.AgentTokens) {
    // A digest of another length is skipped without a byte comparison, so only the length, not the
    // bytes, affects the time taken.
    if (agent.Digest.size() != digest.size()) continue;
    unsigned char diff = 0;
    for (size_t i = 0; i < digest.size(); ++i) diff |= static_cast<unsigned char>(agent.Digest[i] ^ digest[i]);
    // The first matching agent wins, and the loop still runs to the end.
    if (diff == 0 && !found) found = agent.Name;
  }
  return found;
}

std::vector<AgentToken> ConfigStore::agentTokens() const {
  std::lock_guard lock(mu_);
  return config_.AgentTokens;
}

Config ConfigStore::snapshot() const {
  std::lock_guard lock(mu_);
  return config_;
}

}  // namespace havrel
