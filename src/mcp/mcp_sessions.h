#pragma once
// The sessions of the Model Context Protocol endpoint: each begins with an
// initialize, belongs to the agent that began it, and ends when the client
// deletes it, when it stays unused for kIdleLifetime, or when kMaxSessions
// newer ones push it out (the one unused longest goes first). Safe to use
// from any thread.
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/environment.h"

namespace havrel {

struct McpSession {
  std::string agent;            // the agent whose token began it
  std::string protocolVersion;  // agreed at initialize
  SteadyTime lastUsed;
};

class McpSessions {
 public:
  static constexpr size_t kMaxSessions = 64;
  static constexpr std::chrono::hours kIdleLifetime{1};

  explicit McpSessions(Environment& env);

  // A new session's id (43 URL-safe characters).
  std::string begin(const std::string& agent, const std::string& protocolVersion);

  // The session with this id if it is live and belongs to agent; marks it
  // used.
  std::optional<McpSession> use(const std::string& id, const std::string& agent);

  // Ends the agent's session with this id; false when there is none.
  bool end(const std::string& id, const std::string& agent);

  size_t size() const;

 private:
  void dropIdleLocked(SteadyTime now);

  Environment& env_;
  mutable std::mutex mu_;
  std::map<std::string, McpSession> sessions_;  // guarded by mu_
};

}  // namespace havrel
