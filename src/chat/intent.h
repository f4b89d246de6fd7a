#pragma once
// Recognises at most one tool request in a chat message by simple patterns,
// and the assistant texts that surround it.
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace havrel {

struct UserIntent {
  std::string tool;
  // Absent when the command form gave a JSON null: the arguments then read
  // as absent and appear as null in events.
  std::optional<JsonMap> args;
  bool found = false;
};

// Command form "/tool NAME JSON" (prefix case-sensitive), open form
// "open:URL" (any case), screenshot form ("screenshot" in any case, or
// "截图"); otherwise nothing is found. The tool name is not looked up here.
UserIntent parseUserIntent(std::string_view text);

// The three lines sent when a message names no tool.
std::string helpText();

// The closing assistant message after a successful tool run: the saved
// screenshot path, or exit code and output of a shell result, or the
// indented result; output and JSON are cut at 4000 bytes.
std::string summarizeResult(std::string_view name, const Json& result);

}  // namespace havrel
