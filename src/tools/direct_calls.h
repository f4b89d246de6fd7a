#pragma once
// Direct tool calls, approvals, dispatch by tool name and the tool log.
#include <string>

#include "core/app.h"
#include "core/http.h"
#include "core/tool_result.h"

namespace havrel {

// The answer to every tool call while the emergency stop holds.
inline constexpr const char* kPausedMessage = "Runner is paused by emergency stop. Restart the process to resume.";

// Whether the emergency stop holds (takes app.mu).
bool isPaused(App& app);

// Dispatches to the tool's function. Unknown names: "Tool not implemented: ".
ToolResult runTool(App& app, const std::string& name, const JsonMap& args);

// Copy of a result map for the log: a "content" text over 1000 bytes is cut
// to its first 1000 bytes + "...".
JsonMap shortenedResult(const JsonMap& result);

// Parks the call and returns its 16-character id; purges requests older
// than 300 seconds.
std::string createApproval(App& app, const JsonMap& args, const Tool& tool);

// Where executeTool sends a call: runTool, unless a test has put a stand-in
// in its place. Passing nullptr restores runTool.
using ToolRunner = ToolResult (*)(App& app, const std::string& name, const JsonMap& args);
void replaceToolRunner(ToolRunner runner);

// Runs, logs and answers (200, or the error's status and body). Only
// successful calls are logged.
void executeTool(App& app, HttpResponse& res, const std::string& name, const JsonMap& args, bool approved);

// Appends one compact JSON line to the tool log; failures are ignored.
// Takes no lock: each entry is one append write.
void appendLog(App& app, const Json& entry);

}  // namespace havrel
