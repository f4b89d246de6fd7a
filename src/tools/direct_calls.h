#pragma once
// Direct tool calls, approvals, dispatch by tool name and the tool log.
#include <string>

#include "core/app.h"
#include "core/http.h"
#include "core/tool_result.h"

namespace havrel {

// Dispatches to the tool's function. Unknown names: "Tool not implemented: ".
ToolResult runTool(App& app, const std::string& name, const JsonMap& args);

// Parks the call and returns its 16-character id; purges requests older
// than 300 seconds.
std::string createApproval(App& app, const JsonMap& args, const Tool& tool);

// Runs, logs and answers (200, or the error's status and body).
void executeTool(App& app, HttpResponse& res, const std::string& name, const JsonMap& args, bool approved);

// Appends one compact JSON line to the tool log; failures are ignored.
void appendLog(App& app, const Json& entry);

}  // namespace havrel
