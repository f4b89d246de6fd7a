/*
 * Runs one tool call and turns its outcome into an HTTP status and JSON body. runLogged picks
 * runInstead or the tool's own function (through runTool, which builds the ToolContext from the
 * shared ToolCalls), checks the emergency stop, maps failures to 409 or 500, and on success writes
 * a bounded log entry before answering 200. executeTool writes that answer to the response.
 */
#include "tools/tool_calls.h"

#include <chrono>

#include "core/time_text.h"
#include "core/front_door.h"
#include "workspace/change/file_transaction_error.h"
#include "tools/tool_log.h"

namespace havrel {
namespace {

// The steady clock, so a wall-clock change during the run cannot make a duration negative or
// wrong.
int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
  auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

}  // namespace

ToolResult runTool(ToolCalls& calls, const Tool& tool, const JsonMap& args) {
  ToolContext context{calls.files.dataDir, calls.files, calls.jobs};
  return tool.run(context, args);
}

void appendLog(const ToolCalls& calls, const Json& entry) {
  appendLogEntry(calls.settings.logPath, entry, calls.config.secret());
}

ToolAnswer runLogged(ToolCalls& calls, const Tool& tool, const JsonMap& args, bool approved,
                     const std::string& grantId, const std::string& agent) {
  auto start = std::chrono::steady_clock::now();
  ToolResult result = calls.runInstead ? calls.runInstead(tool, args) : runTool(calls, tool, args);
  // An emergency stop during the run ended what it started: the call
  // answers as one refused while paused, whatever the tool returned.
  if (calls.stop.engaged()) return {409, JsonMap{{"error", kPausedMessage}}};
  if (!result) {
    // A transaction's own result is answered as it stands: 500 only when its "state" is
    // "recovery_required", 409 otherwise.
    if (const JsonMap* body = transactionResultOf(result.error())) {
      auto state = body->find("state");
      bool recoveryRequired = state != body->end() && state->second == Json("recovery_required");
      return {recoveryRequired ? 500 : 409, *body};
    }
    const Error& error = result.error();
    if (error.details && error.details->isMap()) {
      JsonMap body = error.details->asMap();
      // Set after copying the details, so the error text replaces any "error" key they already
      // held.
      body["error"] = Json(error.text());
      return {500, body};
    }
    return {500, JsonMap{{"error", error.text()}}};
  }
  // Large values are emplaced: a braced list would copy them once more.
  JsonMap entry{
      {"ts", nowISO()},
      {"tool", tool.name},
      {"durationMs", millisecondsSince(start)},
      {"permissionMode", std::string(permissionModeName(calls.config.mode()))},
      {"direct", true},
      {"approved", approved},
  };
  entry.emplace("args", args);
  // The log takes its shortened copy here, before the result is moved into the answer below;
  // reversing the order would log a moved-from map.
  entry.emplace("result", shortenedResult(*result));
  if (!grantId.empty()) entry["grant"] = grantId;
  if (!agent.empty()) entry["agent"] = agent;
  appendLog(calls, entry);
  JsonMap answer;
  answer.emplace("tool", tool.name);
  answer.emplace("result", std::move(*result));
  return {200, std::move(answer)};
}

void executeTool(ToolCalls& calls, HttpResponse& res, const Tool& tool, const JsonMap& args, bool approved,
                 const std::string& grantId) {
  // No agent is passed, so entries logged through this route never carry "agent".
  ToolAnswer answer = runLogged(calls, tool, args, approved, grantId);
  writeJSON(res, answer.status, answer.body);
}

}  // namespace havrel
