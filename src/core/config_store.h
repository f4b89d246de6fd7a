#pragma once
// The persisted configuration (config.json in the data folder): the secret
// that keys pairing digests, the permission mode and the paired token
// digests. One lock guards it; every change is saved at once.
#include <mutex>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include "core/approvals_at.h"
#include "core/config_file.h"
#include "core/error.h"
#include "core/permission_mode.h"

namespace havrel {

class ConfigStore {
 public:
  // The store of the file at path, inside the data folder dataDir. Empty
  // until load.
  ConfigStore(std::string path, std::string dataDir);

  // Loads the file; an unreadable, undecodable or secret-less one is
  // replaced by a fresh secret in "ask" mode, and a stored mode that is not
  // one of the three names is rewritten as its name (or "ask"). The file is
  // narrowed to the owner either way.
  Status load();

  // Fixed once loaded, so read without the lock.
  const std::string& secret() const { return config_.Secret; }

  // The stored mode; "ask" when the stored text names no mode.
  PermissionMode mode() const;
  // Sets and saves the mode. A failed save keeps the new mode in memory.
  Status setMode(PermissionMode mode);
  // Stores the text as a mode without reading or saving it, as a hand-edited
  // file could hold it until the next start.
  void setModeTextUnsaved(std::string text);

  // Where approvals are answered; "page" when the stored text names no place.
  ApprovalsAt approvalsAt() const;
  // Sets and saves it. A failed save keeps the new place in memory.
  Status setApprovalsAt(ApprovalsAt place);

  // Whether any page is paired; whether digest is one of the paired digests.
  bool paired() const;
  bool isPaired(std::string_view digest) const;
  // Makes digest the one paired token and saves. A failed save keeps it in
  // memory.
  Status pairOnly(std::string digest);

  // Adds an agent's token digest and saves; false (nothing changed) when an
  // agent of that name exists. A failed save keeps it in memory.
  Result<bool> addAgentToken(AgentToken token);
  // Removes the agent's token and saves; false when no agent has the name.
  Result<bool> revokeAgentToken(std::string_view name);
  // The name of the agent whose digest this is, compared in constant time
  // against every stored digest; nullopt when none.
  std::optional<std::string> agentWithDigest(std::string_view digest) const;
  std::vector<AgentToken> agentTokens() const;

  // A copy of the whole record.
  Config snapshot() const;

 private:
  Status saveLocked();

  const std::string path_;
  const std::string dataDir_;
  mutable std::mutex mu_;
  Config config_;  // guarded by mu_ (Secret fixed after load)
};

}  // namespace havrel
