#include "chat/session_events.h"

#include <mutex>
#include <optional>
#include <vector>

#include "chat/session_store.h"
#include "core/handlers.h"
#include "core/time_text.h"

namespace havrel {

Event makeEvent(std::string type, JsonMap data) { return Event{std::move(type), Json(std::move(data)), nowISO()}; }

Json eventJson(const Event& event) {
  JsonRecord record;
  record.add("type", event.type).add("data", event.data).add("ts", event.ts);
  return record;
}

void appendSSE(std::string& out, std::string_view name, const Json& payload) {
  out += "event: ";
  out += name;
  out += "\ndata: ";
  out += encodeJsonCompact(payload);
  out += "\n\n";
}

std::string encodeEventStream(const std::vector<Event>& events) {
  std::string out;
  for (const Event& event : events) appendSSE(out, event.type, eventJson(event));
  out.shrink_to_fit();  // kept for replay: drop the slack left by appending
  return out;
}

// Replays a kept session once and ends. A session never changes once kept,
// so the copy of its stream taken under the lock is the whole answer; one
// never kept or already dropped is reported inside the stream, always with
// status 200.
void events(App& app, const HttpRequest&, HttpResponse& res, const std::string& sessionId) {
  res.status = 200;
  res.setHeader("Content-Type", "text/event-stream; charset=utf-8");
  res.setHeader("Cache-Control", "no-cache, no-transform");
  std::optional<std::string> kept;
  {
    std::lock_guard lock(app.mu);
    kept = replaySession(app.sessions, sessionId);
  }
  res.body = kept ? std::move(*kept)
                  : encodeEventStream({makeEvent("error", JsonMap{{"error", "Session not found"}}),
                                       makeEvent("done", JsonMap{{"ok", false}})});
}

}  // namespace havrel
