#pragma once
// Chat-session events and their replay as a server-sent event stream.
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace havrel {

// One chat-session event: "type", "data", "ts".
struct Event {
  std::string type;
  Json data;
  std::string ts;
};

// An event of the given type stamped now.
Event makeEvent(std::string type, JsonMap data);

// The whole event as a record: "type", "data", "ts" in that order.
Json eventJson(const Event& event);

// Appends one server-sent event to out: "event: NAME\n", then "data: " + the
// payload as compact JSON + "\n\n" (an empty data line when the payload
// cannot be encoded). No id, retry or comment lines.
void appendSSE(std::string& out, std::string_view name, const Json& payload);

// The events as one stream text, each written as appendSSE writes it.
std::string encodeEventStream(const std::vector<Event>& events);

}  // namespace havrel
