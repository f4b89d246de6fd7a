#pragma once
// Keeping and replaying finished chat sessions within their caps. Every
// function here expects the caller to hold app.mu around the ChatSessions.
#include <optional>
#include <string>

#include "core/app.h"

namespace havrel {

// Keeps the stream under id as the most recently used session, then drops
// the least recently used others until at most maxCount sessions of at most
// maxBytes in all remain. The new session always stays, even alone over
// maxBytes, so the id just handed out can be replayed. When id is already
// kept nothing changes, stream is not moved from, and the answer is false.
bool keepSession(ChatSessions& sessions, const std::string& id, std::string&& stream);

// A copy of the kept stream, which becomes the most recently used; nullopt
// for an id never kept or already dropped.
std::optional<std::string> replaySession(ChatSessions& sessions, const std::string& id);

}  // namespace havrel
