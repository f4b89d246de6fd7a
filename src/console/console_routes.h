#pragma once
// The approvals console: the routes the status page uses to let the person at
// this computer answer parked calls, stop and resume the bridge, see and
// revoke grants, see and stop background commands, and choose where approvals are answered. Every route is
// RouteAccess::Console: the front door lets through only the status page's
// own origins (or no Origin) carrying the console key.
#include "core/environment.h"
#include "core/routes.h"
#include "tools/tool_calls.h"

namespace havrel {

// What the console reads and changes; all of it outlives the server.
struct ConsoleState {
  ToolCalls& calls;  // approvals, grants, outcomes, the stop and the configuration
  Environment& env;  // the clock of approvals and grants, for their times
};

// GET /console/approvals, POST /console/approval/{requestId}, POST
// /console/emergency-stop, POST /console/resume, GET /console/grants, POST
// /console/grants/{id}/revoke, GET /console/jobs, POST
// /console/jobs/{jobId}/stop, POST /console/settings, and the agent-token
// routes (agent_token_routes.h).
void addConsoleRoutes(RouteTable& routes, ConsoleState& state);

}  // namespace havrel
