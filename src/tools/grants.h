#pragma once
// Standing permissions the user gives with an approval ("remember"): for a
// while, later calls that a grant covers run without being parked. Kept in
// memory only; each expires after its minutes by the environment's clock and
// can be revoked; the emergency stop and a change of permission mode drop
// them all. Safe to use from any thread.
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/environment.h"
#include "core/error.h"
#include "core/json.h"
#include "tools/registry.h"

namespace havrel {

enum class GrantScope {
  Tool,     // every call of the tool
  Folder,   // calls of the tool whose every path argument lies in the folder
  Command,  // shell.run calls of the shell whose command is the prefix plus plain words
};

// "tool", "folder" or "command".
std::string_view grantScopeName(GrantScope scope);

struct Grant {
  std::string id;
  std::string tool;
  GrantScope scope = GrantScope::Tool;
  std::string detail;  // Folder: the absolute, cleaned folder; Command: the prefix
  std::string shell;   // Command: the shell of the approved call
  SteadyTime createdAt;
  SteadyTime expiresAt;
};

// The longest a grant may last, in minutes.
inline constexpr int64_t kMaxGrantMinutes = 1440;

// Reads an approval's "remember" for the approved call of tool with args
// into a grant (no id or times yet; its minutes in minutesOut). Fails with a
// text for the page: unknown scope, minutes outside 1..1440, a folder that
// does not hold every path of the call (or a call without paths), a prefix
// that does not start the approved command, a command grant for another
// tool than shell.run.
Result<Grant> readRemember(const Json& remember, const Tool& tool, const JsonMap& args, int64_t& minutesOut);

// Whether grant (live or not) covers a call of tool with args. Paths are
// resolved as the tools resolve them (resolveUserPath: "~" expanded,
// relative to the working folder, cleaned without following links).
bool grantCovers(const Grant& grant, const Tool& tool, const JsonMap& args);

class GrantStore {
 public:
  // At most this many live grants; a new one replaces the one that ends
  // soonest.
  static constexpr size_t kCapacity = 100;

  explicit GrantStore(Environment& env);

  // Stores grant for minutes from now under a fresh 12-character id; returns it.
  Grant add(Grant grant, int64_t minutes);
  // The id of a live grant that covers the call, if any.
  std::optional<std::string> match(const Tool& tool, const JsonMap& args);
  // The live grants, oldest first.
  std::vector<Grant> list();
  // Removes the grant; false when no live grant has this id.
  bool revoke(const std::string& id);
  // Drops every grant; returns how many there were.
  size_t clear();

 private:
  void dropExpiredLocked(SteadyTime now);

  Environment& env_;
  std::mutex mu_;
  std::map<std::string, Grant> grants_;  // guarded by mu_
};

}  // namespace havrel
