#pragma once
// The Model Context Protocol endpoint: JSON-RPC 2.0 over Streamable HTTP at
// /mcp, for agents holding a token minted at the machine (RouteAccess::Agent).
//   POST /mcp    one request, notification or response; a JSON array (a
//                batch) is refused with -32600
//   DELETE /mcp  ends the session named by Mcp-Session-Id
//   GET /mcp     405: the bridge opens no stream towards the client
// initialize begins a session (its id in the Mcp-Session-Id header); every
// later message must name a live session of the same agent: 400 without the
// header, 404 for an unknown id.
#include <chrono>

#include "core/environment.h"
#include "core/routes.h"
#include "mcp/mcp_sessions.h"
#include "mcp/mcp_tool_call.h"
#include "tools/tool_calls.h"

namespace havrel {

inline constexpr const char* kMcpLatestVersion = "2025-06-18";

struct McpState {
  McpState(ToolCalls& calls, Environment& env) : calls(calls), sessions(env) {}

  ToolCalls& calls;
  McpSessions sessions;
  // How long tools/call waits for a parked call's decision (tests shorten it).
  std::chrono::milliseconds approvalWait = kAgentApprovalWait;
};

// The version the bridge answers with: the client's when it is one the bridge
// speaks ("2025-06-18", "2025-03-26"), else the latest.
const char* agreedProtocolVersion(const Json& requested);

void addMcpRoutes(RouteTable& routes, McpState& state);

}  // namespace havrel
