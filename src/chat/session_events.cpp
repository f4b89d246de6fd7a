/*
 * Creates chat-session events stamped with the current time and writes them as server-sent-event
 * text. makeEvent builds an event, eventJson turns it into a type, data and ts record, appendSSE
 * writes one frame, and encodeEventStream joins all the frames into the text kept for replay.
 */
#include "chat/session_events.h"

#include <vector>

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
  // Each frame's event name repeats the type that is also inside its data.
  for (const Event& event : events) appendSSE(out, event.type, eventJson(event));
  out.shrink_to_fit();  // kept for replay: drop the slack left by appending
  return out;
}

}  // namespace havrel
