#pragma once
// Direct tool calls, approvals, dispatch by tool name and the tool log.
#include <string>

#include "core/app.h"
#include "core/http.h"
#include "core/tool_result.h"

namespace havrel {

// The answer to every tool call while the emergency stop holds.
inline constexpr const char* kPausedMessage = "Runner is paused by emergency stop. Restart the process to resume.";

// The refusal to park a call while app.maxApprovals requests are pending.
inline constexpr const char* kTooManyApprovalsMessage = "Too many pending approvals.";

// Whether the emergency stop holds (takes app.mu).
bool isPaused(App& app);

// Dispatches to the tool's function. Unknown names: "Tool not implemented: ".
ToolResult runTool(App& app, const std::string& name, const JsonMap& args);

// Copy of a result map for the log: a "content" text over 1000 bytes is cut
// to its first 1000 bytes + "..."; every other text, list and object is
// bounded as tool_log.h describes, so the copy never grows with the result.
JsonMap shortenedResult(const JsonMap& result);

// Purges requests older than 300 seconds, then parks the call and returns
// its 16-character id, or, when app.maxApprovals requests are still pending,
// parks nothing and fails with kTooManyApprovalsMessage.
Result<std::string> createApproval(App& app, const JsonMap& args, const Tool& tool);

// Where executeTool sends a call: runTool, unless a test has put a stand-in
// in its place. Passing nullptr restores runTool.
using ToolRunner = ToolResult (*)(App& app, const std::string& name, const JsonMap& args);
void replaceToolRunner(ToolRunner runner);

// Runs, logs and answers (200, or the error's status and body). Only
// successful calls are logged.
void executeTool(App& app, HttpResponse& res, const std::string& name, const JsonMap& args, bool approved);

// Appends the entry to the tool log as one compact JSON line, bounded,
// with the secret scrubbed, rotating the log past 10 MiB (appendLogEntry in
// tool_log.h); failures are ignored.
void appendLog(App& app, const Json& entry);

}  // namespace havrel
