#include "chat/session_events.h"

#include <mutex>
#include <vector>

#include "core/args.h"
#include "core/handlers.h"

namespace havrel {

Event makeEvent(std::string type, JsonMap data) { return Event{std::move(type), Json(std::move(data)), nowISO()}; }

Json eventJson(const Event& event) {
  JsonRecord record;
  record.add("type", event.type).add("data", event.data).add("ts", event.ts);
  return record;
}

void writeSSE(HttpResponse& res, std::string_view name, const Json& payload) {
  res.body += "event: ";
  res.body += name;
  res.body += "\ndata: ";
  res.body += encodeJsonCompact(payload);
  res.body += "\n\n";
}

// Replays a stored session once and ends. A session never changes once
// stored, so the copy taken under the lock is the whole answer; a missing
// one is reported inside the stream, always with status 200.
void events(App& app, const HttpRequest&, HttpResponse& res, const std::string& sessionId) {
  res.status = 200;
  res.setHeader("Content-Type", "text/event-stream; charset=utf-8");
  res.setHeader("Cache-Control", "no-cache, no-transform");
  res.body.clear();
  std::vector<Event> list;
  {
    std::lock_guard lock(app.mu);
    auto it = app.sessions.find(sessionId);
    if (it != app.sessions.end()) list = it->second;
  }
  if (list.empty()) {
    list.push_back(makeEvent("error", JsonMap{{"error", "Session not found"}}));
    list.push_back(makeEvent("done", JsonMap{{"ok", false}}));
  }
  for (const Event& event : list) writeSSE(res, event.type, eventJson(event));
}

}  // namespace havrel
