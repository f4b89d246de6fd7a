/*
 * Keeps the endpoint's sessions in a map keyed by random id, under one mutex. begin and use first
 * drop sessions idle longer than kIdleLifetime, reading the environment's clock before taking the
 * lock. begin then evicts by oldest lastUsed to stay within kMaxSessions. use and end match the
 * agent as well as the id; end drops no idle sessions.
 */
#include "mcp/mcp_sessions.h"

#include <algorithm>

#include "core/tokens.h"

namespace havrel {

McpSessions::McpSessions(Environment& env) : env_(env) {}

void McpSessions::dropIdleLocked(SteadyTime now) {
  // The comparison is strict, so a session idle exactly kIdleLifetime stays live.
  std::erase_if(sessions_, [&](const auto& entry) { return now - entry.second.lastUsed > kIdleLifetime; });
}

std::string McpSessions::begin(const std::string& agent, const std::string& protocolVersion) {
  std::string id = randomId(43);
  SteadyTime now = env_.now();
  std::lock_guard lock(mu_);
  dropIdleLocked(now);
  // With 64 live sessions the one with the oldest lastUsed is erased, so the new one makes 64
  // again.
  while (sessions_.size() >= kMaxSessions) {
    auto oldest = std::ranges::min_element(
        sessions_, [](const auto& a, const auto& b) { return a.second.lastUsed < b.second.lastUsed; });
    sessions_.erase(oldest);
  }
  sessions_[id] = McpSession{agent, protocolVersion, now};
  return id;
}

std::optional<McpSession> McpSessions::use(const std::string& id, const std::string& agent) {
  SteadyTime now = env_.now();
  std::lock_guard lock(mu_);
  dropIdleLocked(now);
  auto it = sessions_.find(id);
  // An id owned by another agent is answered exactly as an unknown one.
  if (it == sessions_.end() || it->second.agent != agent) return std::nullopt;
  it->second.lastUsed = now;
  return it->second;
}

bool McpSessions::end(const std::string& id, const std::string& agent) {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(id);
  if (it == sessions_.end() || it->second.agent != agent) return false;
  sessions_.erase(it);
  return true;
}

size_t McpSessions::size() const {
  std::lock_guard lock(mu_);
  return sessions_.size();
}

}  // namespace havrel
