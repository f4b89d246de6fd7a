// Direct tool calls (POST /tool/<name>), approvals (POST /approval/<id>) and
// executeTool, which runs, logs and answers.
#include "tools/direct_calls.h"

#include <atomic>
#include <chrono>

#include "core/args.h"
#include "core/front_door.h"
#include "core/handlers.h"
#include "core/time_text.h"
#include "core/tokens.h"
#include "tools/catalogue.h"
#include "tools/permissions.h"
#include "workspace/change/file_transaction_error.h"

namespace havrel {
namespace {

// Requests stay valid for 300 seconds: createApproval purges older ones, and approveTool answers
// 410 for a request that is still stored but older than this.
constexpr auto kApprovalLifetime = std::chrono::seconds(300);
// A plain function pointer, so executeTool can load it without taking a lock while
// replaceToolRunner swaps it from another thread; nullptr selects runTool.
std::atomic<ToolRunner> activeRunner{nullptr};

// Whole milliseconds of steady-clock time since start; duration_cast truncates, so a run of 1.9 ms
// is logged as 1.
int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
  auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

}  // namespace

bool isPaused(App& app) {
  std::lock_guard lock(app.mu);
  return app.paused;
}

void replaceToolRunner(ToolRunner runner) { activeRunner.store(runner); }

// The id is drawn and the clock read before app.mu is taken, which keeps the lock short. Expired
// requests are erased before the size check, so a map full of stale requests still admits a new
// one. The check uses >=, so at most maxApprovals requests are pending. An id equal to a pending
// one would replace that entry.
Result<std::string> createApproval(App& app, const JsonMap& args, const Tool& tool) {
  std::string id = randomId(16);
  SteadyTime now = app.clock();
  std::lock_guard lock(app.mu);
  std::erase_if(app.approvals, [&](const auto& entry) { return now - entry.second.createdAt > kApprovalLifetime; });
  if (app.approvals.size() >= app.maxApprovals) return fail(kTooManyApprovalsMessage);
  app.approvals[id] = ApprovalRequest{id, tool, args, now};
  return id;
}

// start is read before the runner so durationMs covers the whole run. A failure whose cause chain
// carries a transaction result is answered with that body itself: 500 when its state is
// "recovery_required", otherwise 409. Any other failure is a 500 with the error text. No failure
// is logged.
void executeTool(App& app, HttpResponse& res, const std::string& name, const JsonMap& args, bool approved) {
  auto start = std::chrono::steady_clock::now();
  ToolRunner runner = activeRunner.load();
  ToolResult result = runner ? runner(app, name, args) : runTool(app, name, args);
  if (!result) {
    if (const JsonMap* body = transactionResultOf(result.error())) {
      auto state = body->find("state");
      bool recoveryRequired = state != body->end() && state->second == Json("recovery_required");
      return writeJSON(res, recoveryRequired ? 500 : 409, *body);
    }
    return writeError(res, 500, result.error().text());
  }
  // The entry takes a shortened copy of the result before the response below moves the full result
  // out, so this order matters.
  JsonMap entry{
      {"ts", nowISO()},
      {"tool", name},
      {"args", args},
      {"result", shortenedResult(*result)},
      {"durationMs", millisecondsSince(start)},
      {"permissionMode", currentMode(app)},
      {"direct", true},
      {"approved", approved},
  };
  appendLog(app, entry);
  writeJSON(res, 200, JsonMap{{"tool", name}, {"result", std::move(*result)}});
}

// The checks run in order: pause, tool name, body, permission. A paused runner answers 409 even
// for an unknown name, and an unknown name gets 404 before the body is parsed.
void runDirectTool(App& app, const HttpRequest& req, HttpResponse& res, const std::string& name) {
  if (isPaused(app)) return writeError(res, 409, kPausedMessage);
  auto tool = findTool(name);
  if (!tool) return writeError(res, 404, "Unknown tool: " + name);
  JsonMap args;
  if (auto read = readJSON(req, args); !read) return writeError(res, 400, read.error().text());
  // In ask mode the call is parked instead of run. The 409 body carries requestId for a later
  // approval, and a full approval map becomes a 429.
  if (permissionDecision(app, *tool) == "ask") {
    auto id = createApproval(app, args, *tool);
    if (!id) return writeError(res, 429, id.error().text());
    return writeJSON(res, 409,
                     JsonMap{{"error", name + " requires approval in ask mode."},
                             {"approvalRequired", true},
                             {"requestId", *id},
                             {"tool", name},
                             {"riskLevel", tool->RiskLevel},
                             {"args", args}});
  }
  executeTool(app, res, name, args, false);
}

void approveTool(App& app, const HttpRequest& req, HttpResponse& res, const std::string& requestId) {
  // Refusals before the lookup leave the request pending.
  if (isPaused(app)) return writeError(res, 409, kPausedMessage);
  JsonMap body;
  if (auto read = readJSON(req, body); !read) return writeError(res, 400, read.error().text());
  // The request is moved out and erased under the lock, so two approvals of one id cannot both run
  // it; the second gets 404.
  std::optional<ApprovalRequest> request;
  {
    std::lock_guard lock(app.mu);
    if (auto it = app.approvals.find(requestId); it != app.approvals.end()) {
      request = std::move(it->second);
      app.approvals.erase(it);
    }
  }
  if (!request) return writeError(res, 404, "Approval request not found or expired.");
  // The request has already been removed, so an expired one is consumed here and a retry gets 404,
  // not 410.
  if (app.clock() - request->createdAt > kApprovalLifetime) return writeError(res, 410, "Approval request expired.");
  const std::string& name = request->tool.Name;
  // Only a true "approved" runs the call, and the log records approved=true. Any other value is a
  // denial: it is logged without a result or duration and answered 403.
  if (boolValue(arg(body, "approved"))) return executeTool(app, res, name, request->args, true);
  appendLog(app, JsonMap{
                     {"ts", nowISO()},
                     {"tool", name},
                     {"args", request->args},
                     {"approved", false},
                     {"requestId", request->ID},
                 });
  writeJSON(res, 403, JsonMap{{"error", "Tool call denied by user."}, {"tool", name}});
}

}  // namespace havrel
