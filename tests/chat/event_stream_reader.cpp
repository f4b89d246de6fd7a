/*
 * Splits a server-sent event body into lines ending in CR, LF or CRLF, collects "event" and "data"
 * fields, and dispatches one event at each blank line, parsing its data as JSON when it can.
 * typesOf and dataOf then read the dispatched events: their names in order, or one member of the
 * parsed data object.
 */
#include "chat/event_stream_reader.h"

namespace havrel::testing {

ReceivedStream readEventStream(const std::string& body) {
  ReceivedStream out;
  std::string name, data;
  bool hasData = false;
  size_t pos = 0;
  while (pos < body.size()) {
    size_t end = body.find_first_of("\r\n", pos);
    if (end == std::string::npos) {
      out.unterminated = true;
      break;
    }
    std::string line = body.substr(pos, end - pos);
    // A CR directly followed by LF is one line end, and a lone CR or LF is one byte. For example,
    // in "a\r\nb" the end is at 1, so pos moves to 3.
    pos = end + ((body[end] == '\r' && end + 1 < body.size() && body[end + 1] == '\n') ? 2 : 1);
    if (line.empty()) {
      if (hasData) {
        ReceivedEvent event{name.empty() ? "message" : name, data, Json()};
        if (auto parsed = parseJson(data)) event.json = *parsed;
        out.events.push_back(std::move(event));
      }
      name.clear();
      data.clear();
      hasData = false;
      continue;
    }
    if (line[0] == ':') continue;
    size_t colon = line.find(':');
    std::string field = line.substr(0, colon);
    std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
    if (value.starts_with(' ')) value.erase(0, 1);
    if (field == "event") {
      name = value;
    } else if (field == "data") {
      if (hasData) data += '\n';
      data += value;
      hasData = true;
    }
  }
  // Fields gathered after the last blank line are never dispatched, so their presence marks the
  // stream unterminated.
  if (hasData || !name.empty()) out.unterminated = true;
  return out;
}

std::vector<std::string> typesOf(const ReceivedStream& stream) {
  std::vector<std::string> types;
  for (const auto& e : stream.events) types.push_back(e.name);
  return types;
}

const Json& dataOf(const ReceivedEvent& event, const std::string& key) {
  // Shared empty value, so a missing member can still be returned by reference.
  static const Json null;
  const Json* data = event.json.find("data");
  const Json* value = data ? data->find(key) : nullptr;
  return value ? *value : null;
}

}  // namespace havrel::testing
