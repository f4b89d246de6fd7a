#pragma once
// The chat exchange: one message becomes at most one tool call, recorded as
// an ordered list of events. The handler (POST /chat) is in core/handlers.h.
#include <string_view>
#include <vector>

#include "core/app.h"

namespace havrel {

// Acknowledgement, then the help text, or "tool_call" followed by an error,
// by "tool_result" and a summary, or by "approval_required" and the approval
// note; "done" last. Runs the tool (outside app.mu) or parks it for approval.
std::vector<Event> chatEvents(App& app, std::string_view message);

}  // namespace havrel
