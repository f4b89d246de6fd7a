/*
 * Turns an approval's "remember" into a Grant, decides whether a grant covers a call, and keeps
 * live grants in GrantStore. readRemember checks the grant against the approved call itself, with
 * the same folder and command rules that grantCovers applies later. So a grant that is read
 * successfully covers the call that created it, as paths resolve at that moment. GrantStore
 * assigns each grant its id and times. It drops expired grants on every access except clear, all
 * under its mutex. match resolves paths outside that lock.
 */
#include "tools/grants.h"

#include <algorithm>
#include <cmath>

#include "core/args.h"
#include "core/tokens.h"
#include "core/user_path.h"
#include "tools/grant_rules.h"

namespace havrel {
namespace {

constexpr std::string_view kShellTool = "shell.run";

// Every path the call names, resolved; nullopt when one is not text or does
// not resolve, or when the call names none.
std::optional<std::vector<std::string>> resolvedPaths(const JsonMap& args) {
  // An empty list also gives nullopt, so a folder grant never covers a call that names no path. A
  // single unresolvable path fails the whole call.
  auto texts = pathArguments(args);
  if (!texts || texts->empty()) return std::nullopt;
  std::vector<std::string> out;
  for (const std::string& text : *texts) {
    auto resolved = resolveUserPath(text);
    if (!resolved) return std::nullopt;
    out.push_back(std::move(*resolved));
  }
  return out;
}

bool folderCoversCall(const std::string& folder, const JsonMap& args) {
  auto paths = resolvedPaths(args);
  if (!paths) return false;
  // This uses the host style, so on Windows the comparison ignores case and slash direction for
  // both the resolved folder and the paths.
  return std::ranges::all_of(*paths, [&](const std::string& path) { return folderHolds(folder, path, hostPathStyle()); });
}

}  // namespace

// Tool reaches the return after the switch, and so does any value outside the enum; both give
// "tool".
std::string_view grantScopeName(GrantScope scope) {
  switch (scope) {
    case GrantScope::Folder:
      return "folder";
    case GrantScope::Command:
      return "command";
    case GrantScope::Tool:
      break;
  }
  return "tool";
}

// Minutes are checked before scope, so a bad count fails first. Whole and floating JSON numbers
// both become a double: 30 and 30.0 pass, while 0.5, 1441 and NaN fail (NaN makes the range test
// false). std::floor rejects 2.5.
Result<Grant> readRemember(const Json& remember, const Tool& tool, const JsonMap& args, int64_t& minutesOut) {
  if (!remember.isMap()) return fail("remember must be an object");
  const JsonMap& fields = remember.asMap();
  const Json& minutes = arg(fields, "minutes");
  if (!minutes.isNumber()) return fail("remember.minutes must be a whole number from 1 to 1440");
  double count = minutes.isInt() ? static_cast<double>(minutes.asInt()) : minutes.asDouble();
  if (!(count >= 1 && count <= kMaxGrantMinutes) || std::floor(count) != count)
    return fail("remember.minutes must be a whole number from 1 to 1440");
  Grant grant;
  grant.tool = tool.name;
  const Json& scope = arg(fields, "scope");
  std::string scopeText = scope.isString() ? scope.asString() : "";
  if (scopeText == "tool") {
    grant.scope = GrantScope::Tool;
  } else if (scopeText == "folder") {
    grant.scope = GrantScope::Folder;
    const Json& folder = arg(fields, "folder");
    if (!folder.isString()) return fail("remember.folder must be a path");
    auto resolved = resolveUserPath(folder.asString());
    if (!resolved) return fail("remember.folder must be a path");
    grant.detail = *resolved;
    // A call without path arguments gets its own failure text here. A call whose paths exist but
    // do not resolve reaches the holds-every-path text instead.
    auto paths = pathArguments(args);
    if (!paths || paths->empty()) return fail("a folder grant needs a call with path arguments");
    if (!folderCoversCall(grant.detail, args)) return fail("remember.folder must hold every path of the call");
  } else if (scopeText == "command") {
    grant.scope = GrantScope::Command;
    if (tool.name != kShellTool) return fail("a command grant is for shell.run only");
    const Json& prefix = arg(fields, "prefix");
    const Json& command = arg(args, "command");
    if (!prefix.isString() || !command.isString() || !commandCovered(prefix.asString(), command.asString()))
      return fail("remember.prefix must start the approved command and be followed by its end or a blank");
    grant.detail = prefix.asString();
    // The shell is stored because grantCovers requires a later call to send the same shell value.
    grant.shell = stringValue(arg(args, "shell"));
  } else {
    return fail("remember.scope must be tool, folder or command");
  }
  // count has been checked as whole and within 1..1440, so this cast is exact.
  minutesOut = static_cast<int64_t>(count);
  return grant;
}

// The tool name must match before scope matters. A command grant also needs the same shell as the
// approved call, so a prefix approved under one shell does not cover the same text under another.
bool grantCovers(const Grant& grant, const Tool& tool, const JsonMap& args) {
  if (grant.tool != tool.name) return false;
  switch (grant.scope) {
    case GrantScope::Tool:
      return true;
    case GrantScope::Folder:
      return folderCoversCall(grant.detail, args);
    case GrantScope::Command: {
      const Json& command = arg(args, "command");
      return stringValue(arg(args, "shell")) == grant.shell && command.isString() &&
             commandCovered(grant.detail, command.asString());
    }
  }
  // Reached only for a scope value outside the enum.
  return false;
}

GrantStore::GrantStore(Environment& env) : env_(env) {}

// <= makes a grant expire at the exact instant its time ends.
void GrantStore::dropExpiredLocked(SteadyTime now) {
  std::erase_if(grants_, [&](const auto& entry) { return entry.second.expiresAt <= now; });
}

// Times are read before locking. Expired grants are purged first so they never take up capacity.
// If 100 live grants remain, the one with the earliest expiresAt is evicted before the new one is
// stored. minutes is not bounded here. The copy returned carries the new id and times.
Grant GrantStore::add(Grant grant, int64_t minutes) {
  SteadyTime now = env_.now();
  grant.id = randomId(12);
  grant.createdAt = now;
  grant.expiresAt = now + std::chrono::minutes(minutes);
  std::lock_guard lock(mu_);
  dropExpiredLocked(now);
  if (grants_.size() >= kCapacity) {
    auto soonest = std::ranges::min_element(
        grants_, [](const auto& a, const auto& b) { return a.second.expiresAt < b.second.expiresAt; });
    grants_.erase(soonest);
  }
  grants_[grant.id] = grant;
  return grant;
}

// Grants for the tool are copied under the lock and tested outside it. grants_ is ordered by id,
// so the covering grant with the smallest id wins.
std::optional<std::string> GrantStore::match(const Tool& tool, const JsonMap& args) {
  SteadyTime now = env_.now();
  std::vector<Grant> live;
  {
    std::lock_guard lock(mu_);
    dropExpiredLocked(now);
    for (const auto& [id, grant] : grants_)
      if (grant.tool == tool.name) live.push_back(grant);
  }
  // Paths are resolved outside the lock: it reads the working folder.
  for (const Grant& grant : live)
    if (grantCovers(grant, tool, args)) return grant.id;
  return std::nullopt;
}

// stable_sort keeps id order among grants created at the same instant.
std::vector<Grant> GrantStore::list() {
  SteadyTime now = env_.now();
  std::vector<Grant> out;
  {
    std::lock_guard lock(mu_);
    dropExpiredLocked(now);
    for (const auto& [id, grant] : grants_) out.push_back(grant);
  }
  std::ranges::stable_sort(out, [](const Grant& a, const Grant& b) { return a.createdAt < b.createdAt; });
  return out;
}

// Expired grants are purged first, so revoking one that has just expired returns false.
bool GrantStore::revoke(const std::string& id) {
  std::lock_guard lock(mu_);
  dropExpiredLocked(env_.now());
  return grants_.erase(id) > 0;
}

// No purge runs first, so the count includes expired grants that have not yet been dropped.
size_t GrantStore::clear() {
  std::lock_guard lock(mu_);
  size_t count = grants_.size();
  grants_.clear();
  return count;
}

}  // namespace havrel
