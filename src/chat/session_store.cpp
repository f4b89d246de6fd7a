#include "chat/session_store.h"

#include <utility>

namespace havrel {
namespace {

void dropLeastRecentlyUsed(ChatSessions& sessions) {
  auto it = sessions.byId.find(sessions.byUse.back());
  sessions.bytes -= it->second.stream.size();
  sessions.byId.erase(it);
  sessions.byUse.pop_back();
}

}  // namespace

bool keepSession(ChatSessions& sessions, const std::string& id, std::string&& stream) {
  auto [it, added] = sessions.byId.try_emplace(id);
  if (!added) return false;
  sessions.bytes += stream.size();
  it->second.stream = std::move(stream);
  sessions.byUse.push_front(id);
  it->second.place = sessions.byUse.begin();
  while (sessions.byId.size() > 1 &&
         (sessions.byId.size() > sessions.maxCount || sessions.bytes > sessions.maxBytes)) {
    dropLeastRecentlyUsed(sessions);
  }
  return true;
}

std::optional<std::string> replaySession(ChatSessions& sessions, const std::string& id) {
  auto it = sessions.byId.find(id);
  if (it == sessions.byId.end()) return std::nullopt;
  sessions.byUse.splice(sessions.byUse.begin(), sessions.byUse, it->second.place);
  return it->second.stream;
}

}  // namespace havrel
