#pragma once
// The whole bridge: its settings and the state of each module, wired into one
// route table, and the start-up sequence: log, bind, finish interrupted
// transactions, banner, control window, serve.
#include <functional>
#include <memory>

#include "chat/session_store.h"
#include "console/console_routes.h"
#include "control/control_routes.h"
#include "core/config_store.h"
#include "core/emergency_stop.h"
#include "core/environment.h"
#include "core/front_door.h"
#include "core/http_server.h"
#include "core/routes.h"
#include "core/settings.h"
#include "machine/shell_jobs.h"
#include "mcp/mcp_endpoint.h"
#include "tools/approval_outcomes.h"
#include "tools/approval_queue.h"
#include "tools/grants.h"
#include "tools/tool_calls.h"
#include "workspace/change/file_transactions.h"

namespace havrel {

// The environment the control routes see: ending the process (the quit)
// first ends every job, since nothing orderly runs after it.
class EndJobsOnExit : public EnvironmentWrapper {
 public:
  EndJobsOnExit(Environment& target, ShellJobs& jobs) : EnvironmentWrapper(target), jobs_(jobs) {}
  void exitProcess(int code) override {
    jobs_.endAll();
    EnvironmentWrapper::exitProcess(code);
  }

 private:
  ShellJobs& jobs_;
};

struct Bridge {
  // The state of a bridge with these settings, its routes registered; the
  // configuration is not loaded yet (openBridge does that).
  Bridge(Settings settings, Environment& env);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;
  // A bridge ended while its emergency stop holds lets the process start
  // programs again: the hold was its own.
  ~Bridge();

  Settings settings;
  Environment& env;
  ConfigStore config;
  EmergencyStop stop;
  ApprovalQueue approvals;
  ApprovalOutcomes outcomes;
  GrantStore grants;
  std::string consoleKey;  // drawn at start, memory only
  ChatSessionStore sessions;
  FileTransactions files;
  ShellJobs jobs;
  ToolCalls tools;
  EndJobsOnExit quitting;
  ControlState control;
  ConsoleState console;
  McpState mcp;
  RouteTable routes;
  FrontDoor door;
};

// A bridge with the settings the environment variables give: creates the
// data folder's "sessions" folder and loads or creates config.json.
Result<std::unique_ptr<Bridge>> openBridge(Environment& env = defaultEnvironment());

// Binds settings.host:settings.port and serves. Returns the exit code of a
// failed start or a failed serve (1). onListening, when set, sees the
// listener once bound (tests use it to learn the port and to stop serving).
int runBridge(Bridge& bridge, const std::function<void(const std::shared_ptr<HttpListener>&)>& onListening = {});

}  // namespace havrel
