#pragma once
// The one application-state record, its persisted configuration, and the
// plain records other modules keep inside it.
#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/config_file.h"
#include "core/error.h"
#include "core/json.h"

namespace havrel {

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

// Finished chat sessions kept for replay, each as its encoded event stream:
// the events never change, and the encoded text is both the smallest form to
// keep and the replay answer as it stands. Bounded by count and by the bytes
// of all kept streams; the least recently stored or replayed session goes
// first (chat/session_store.h keeps these rules). The caps are fields so tests
// can lower them.
struct ChatSessions {
  struct Kept {
    std::string stream;
    std::list<std::string>::iterator place;  // this id's entry in byUse
  };
  std::map<std::string, Kept> byId;
  std::list<std::string> byUse;  // ids, most recently used first
  size_t bytes = 0;              // sum of the kept streams' sizes
  size_t maxCount = 100;
  size_t maxBytes = size_t{64} << 20;

  bool empty() const { return byId.empty(); }
  size_t size() const { return byId.size(); }
  bool contains(const std::string& id) const { return byId.contains(id); }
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

  ChatSessions sessions;                             // guarded by mu
  std::map<std::string, ApprovalRequest> approvals;  // guarded by mu
  // Parking more than this many calls at once is refused, so unanswered
  // requests cannot pile up for the 300 seconds they live.
  size_t maxApprovals = 100;
  Config config;                                     // guarded by mu (Secret fixed after start)
  bool paused = false;                               // guarded by mu
  std::mutex mu;
  std::mutex txMu;  // serialises file transactions
  std::atomic<int64_t> recoveredTransactions{0};  // interrupted ones rolled back at this start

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
