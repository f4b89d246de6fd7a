#pragma once
// The one application-state record, its persisted configuration, and the
// plain records other modules keep inside it.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/json.h"

namespace havrel {

// config.json: "secret", "permissionMode", "trustedTokens", in that order.
struct Config {
  std::string Secret;
  std::string PermissionMode;
  std::vector<std::string> TrustedTokens;
};

// One catalogue row. Schema keys are kept in their defined order; the
// published JSON sorts them.
struct Tool {
  std::string Name;
  std::string Description;
  std::string RiskLevel;
  bool RequiresApproval = false;
  bool AllowedInYolo = false;
  std::vector<std::pair<std::string, std::string>> Schema;
};

// One chat-session event: "type", "data", "ts".
struct Event {
  std::string type;
  Json data;
  std::string ts;
};

using SteadyTime = std::chrono::steady_clock::time_point;

// A tool call parked until the user answers it.
struct ApprovalRequest {
  std::string ID;
  Tool tool;
  JsonMap args;
  SteadyTime createdAt;
};

// (source, target) -> error: a replaceable file step of the commit engine.
using TransactionFileOperation = std::function<Status(const std::string&, const std::string&)>;

struct App {
  std::string host;
  std::string port;
  std::string dataDir;
  std::string configPath;
  std::string sessionDir;
  std::string logPath;
  std::map<std::string, bool> trusted;  // fixed after newApp; read without a lock

  // Chat sessions by id, each kept as its whole event stream, encoded once
  // when stored: the events never change, and the encoded text is both the
  // smallest form to keep until exit and the replay answer as it stands.
  std::map<std::string, std::string> sessions;       // guarded by mu
  std::map<std::string, ApprovalRequest> approvals;  // guarded by mu
  Config config;                                     // guarded by mu (Secret fixed after start)
  bool paused = false;                               // guarded by mu
  std::mutex mu;
  std::mutex txMu;  // serialises file transactions

  TransactionFileOperation transactionReplace;  // unset: the engine's own
  TransactionFileOperation transactionRestore;  // unset: the engine's own

  // Replaceable so tests can move time (approval expiry) and keep the
  // process alive (quit).
  std::function<SteadyTime()> clock = [] { return std::chrono::steady_clock::now(); };
  std::function<void(int)> exitProcess;  // unset: std::_Exit
};

// Builds the state record from the environment, creates the sessions folder
// and loads or creates config.json.
Result<std::unique_ptr<App>> newApp();

// Loads, repairs or creates config.json.
Status loadConfig(App& app);

// Writes config.json (0600, two-space indent, no trailing newline). The
// caller holds app.mu.
Status saveConfigLocked(App& app);

// The variable's value with surrounding white space removed, or fallback.
std::string envDefault(const char* name, const std::string& fallback);

// "ask", "auto", "yolo", or empty text when the text names no mode.
std::string normalizePermissionMode(std::string_view text);
std::string normalizePermissionModeOrAsk(std::string_view text);

// host:port, with an IPv6 host in square brackets.
std::string listenAddress(const std::string& host, const std::string& port);
// "http://" + listenAddress + "/".
std::string statusURL(const std::string& host, const std::string& port);

// The built-in trusted origins of the hosted front-end.
std::vector<std::string> builtInTrustedOrigins();

inline constexpr const char* kVersion = HAVREL_VERSION;

}  // namespace havrel
