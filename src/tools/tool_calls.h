#pragma once
// Running a tool call: the state it reads and changes, the run itself, the
// tool-log entry of a successful call, and the routes of direct calls and
// approvals.
#include <functional>
#include <string>

#include "core/config_store.h"
#include "core/emergency_stop.h"
#include "core/http.h"
#include "core/routes.h"
#include "core/settings.h"
#include "core/tool_result.h"
#include "tools/approval_outcomes.h"
#include "tools/approval_queue.h"
#include "tools/grants.h"
#include "tools/registry.h"
#include "workspace/change/file_transactions.h"

namespace havrel {

// Everything a tool call reads or changes; all of it outlives the calls.
struct ToolCalls {
  const Settings& settings;
  ConfigStore& config;
  EmergencyStop& stop;
  ApprovalQueue& approvals;
  FileTransactions& files;
  ApprovalOutcomes& outcomes;  // answers kept for GET /approval/{requestId}
  GrantStore& grants;          // standing permissions given with approvals
  ShellJobs& jobs;
  // Where executeTool sends a call instead of the tool's own function (a
  // test's stand-in); unset: the tool's own.
  std::function<ToolResult(const Tool& tool, const JsonMap& args)> runInstead;
};

// The tool's own function, with the context it needs.
ToolResult runTool(ToolCalls& calls, const Tool& tool, const JsonMap& args);

// The status and JSON body of an answer.
struct ToolAnswer {
  int status = 200;
  Json body;
};

// Runs (runInstead when set), logs and answers: 200 with {"tool", "result"},
// a transaction's own result with 409 (500 when recovery is required), or
// {"error"} with 500. Only successful calls are logged; a call that a grant
// let run carries "grant": its id in the log, one an agent asked for
// "agent": its name. A call during which the emergency stop was engaged
// answers its 409 instead, unlogged.
ToolAnswer runLogged(ToolCalls& calls, const Tool& tool, const JsonMap& args, bool approved,
                     const std::string& grantId = {}, const std::string& agent = {});
// runLogged, written as the response.
void executeTool(ToolCalls& calls, HttpResponse& res, const Tool& tool, const JsonMap& args, bool approved,
                 const std::string& grantId = {});

// Appends the entry to the tool log (appendLogEntry in tool_log.h), bounded,
// with the secret scrubbed; failures are ignored.
void appendLog(const ToolCalls& calls, const Json& entry);

// GET /tools, POST /tool/{name}, POST /approval/{requestId}, GET
// /approval/{requestId}, GET /grants, POST /grants/{id}/revoke and POST
// /settings/permission-mode, all for paired pages only.
void addToolRoutes(RouteTable& routes, ToolCalls& calls);

}  // namespace havrel
