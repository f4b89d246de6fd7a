#pragma once
// The chat exchange: one message becomes at most one tool call, recorded as
// an ordered list of events, kept as a session and replayed as an event
// stream.
#include <string_view>
#include <vector>

#include "chat/session_events.h"
#include "chat/session_store.h"
#include "core/routes.h"
#include "tools/tool_calls.h"

namespace havrel {

// Acknowledgement, then the help text, or "tool_call" followed by an error,
// by "tool_result" and a summary, or by "approval_required" and the approval
// note; "done" last. Runs the tool or parks it for approval.
std::vector<Event> chatEvents(ToolCalls& calls, std::string_view message);

// POST /chat (the message, answered with the session's id) and GET
// /chat/{id}/events (the session's replay), for paired pages only.
void addChatRoutes(RouteTable& routes, ToolCalls& calls, ChatSessionStore& sessions);

}  // namespace havrel
