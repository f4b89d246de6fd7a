#pragma once
// tools/call: one catalogue tool run for an agent under the same rules as the
// page's direct calls (emergency stop, permission mode, grants). A call that
// needs consent is parked for the console and waited for; the answer is a
// CallToolResult, where a failure of the tool is a result with "isError".
#include <chrono>
#include <string>

#include "core/json.h"
#include "tools/tool_calls.h"

namespace havrel {

inline constexpr const char* kAgentDeniedMessage = "Tool call denied by user.";
inline constexpr const char* kAgentApprovalTimeoutMessage =
    "Approval timed out; the request stays pending on the status page.";
inline constexpr const char* kAgentApprovalWithdrawnMessage =
    "Approval request withdrawn: the permission mode changed to yolo. Call the tool again.";

// How long an agent's call waits for the person at the machine.
inline constexpr std::chrono::milliseconds kAgentApprovalWait{120000};

// Runs tool for agent and answers {"content": [...], "structuredContent":
// {...}, "isError": bool}: the result as one JSON text item and as the
// structured map, plus a PNG image item for a screenshot. Waits at most
// approvalWait for a parked call's decision; an emergency stop ends the wait
// at once (the request stays pending).
Json callToolForAgent(ToolCalls& calls, const Tool& tool, const JsonMap& args, const std::string& agent,
                      std::chrono::milliseconds approvalWait = kAgentApprovalWait);

// The CallToolResult of a failure: one text item and "isError": true.
Json toolErrorResult(const std::string& text);

}  // namespace havrel
