#pragma once
// Reads a server-sent event stream the way a browser's event source does, so
// tests see exactly the events a page would receive.
#include <string>
#include <vector>

#include "core/json.h"

namespace havrel::testing {

// One dispatched event.
struct ReceivedEvent {
  std::string name;
  std::string data;
  Json json;  // data parsed (null when it is not JSON)
};

struct ReceivedStream {
  std::vector<ReceivedEvent> events;
  bool unterminated = false;  // bytes after the last blank line
};

ReceivedStream readEventStream(const std::string& body);

// The event names in order.
std::vector<std::string> typesOf(const ReceivedStream& stream);

// The event's data member under key; null when absent.
const Json& dataOf(const ReceivedEvent& event, const std::string& key);

}  // namespace havrel::testing
