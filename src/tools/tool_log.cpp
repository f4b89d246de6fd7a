// The tool log: one compact JSON object per line in tool-log.jsonl.
#include "platform/files.h"
#include "tools/direct_calls.h"

namespace havrel {

JsonMap shortenedResult(const JsonMap& result) {
  constexpr size_t kLoggedContentBytes = 1000;
  JsonMap copy = result;
  auto it = copy.find("content");
  if (it != copy.end() && it->second.isString() && it->second.asString().size() > kLoggedContentBytes) {
    std::string& text = it->second.asString();
    text.resize(kLoggedContentBytes);
    text += "...";
  }
  return copy;
}

void appendLog(App& app, const Json& entry) {
  // An entry that cannot be encoded is dropped rather than written as a
  // blank line that would break line-by-line readers.
  auto line = encodeJson(entry, false);
  if (!line) return;
  *line += '\n';
  (void)platform::appendToFile(app.logPath, *line, 0644);
}

}  // namespace havrel
