#pragma once
// Answering a parked call, shared by the page's route and the console's: the
// decision runs or refuses the call, may leave a grant behind, and is kept
// for GET /approval/{requestId}. Also the JSON of the grants and of a
// request's state.
#include <string>

#include "core/environment.h"
#include "core/http.h"
#include "core/json.h"
#include "tools/tool_calls.h"

namespace havrel {

// Answers request requestId with body {"approved": bool, "remember": {...}}:
// 409 while the emergency stop holds, 400 for a bad "remember" on an
// approval (both leave the request pending), 404 when unknown, 410 when
// expired; approved: the tool's answer (executeTool); denied: 403 "Tool call
// denied by user.". A valid "remember" on an approval stores its grant
// before the call runs.
void answerApproval(ToolCalls& calls, const std::string& requestId, const JsonMap& body, HttpResponse& res);

// {"state": "pending"} while the request waits, then its kept outcome; 404
// when neither is known.
void approvalState(ToolCalls& calls, const std::string& requestId, HttpResponse& res);

// A moment of the steady clock as local time text (the API's time form).
std::string steadyTimeText(Environment& env, SteadyTime moment);

// {"grants": [{"id", "tool", "scope", "detail", "createdAt", "expiresAt"}]}.
Json grantsJson(GrantStore& grants, Environment& env);

// 200 {"revoked": id}, or 404 when no live grant has the id.
void revokeGrant(GrantStore& grants, const std::string& id, HttpResponse& res);

}  // namespace havrel
