// The tool log: one compact JSON object per line in tool-log.jsonl.
#include "platform/file_system.h"
#include "tools/direct_calls.h"

namespace havrel {

JsonMap shortenedResult(const JsonMap& result) {
  constexpr size_t kLoggedContentBytes = 1000;
  // Entry by entry, so a long "content" is never copied whole only to be cut.
  JsonMap copy;
  for (const auto& [key, value] : result) {
    if (key == "content" && value.isString() && value.asString().size() > kLoggedContentBytes) {
      copy.emplace_hint(copy.end(), key, value.asString().substr(0, kLoggedContentBytes) + "...");
    } else {
      copy.emplace_hint(copy.end(), key, value);
    }
  }
  return copy;
}

void appendLog(App& app, const Json& entry) {
  // An entry that cannot be encoded is dropped rather than written as a
  // blank line that would break line-by-line readers.
  auto line = encodeJson(entry, false);
  if (!line) return;
  // The configuration's secret never goes into the log, even when a tool read
  // config.json: the log is readable by others and kept forever. The secret
  // is fixed after start and URL-safe, so it appears in the line verbatim.
  const std::string& secret = app.config.Secret;
  if (!secret.empty())
    for (size_t at = line->find(secret); at != std::string::npos; at = line->find(secret, at + 1))
      line->replace(at, secret.size(), "[secret]");
  *line += '\n';
  (void)platform::appendToFile(app.logPath, *line, platform::Access::Shared);
}

}  // namespace havrel
