#pragma once
// Git status and diff: read-only reports on a working tree, made by running
// the "git" program found on the search path with an argument vector.
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/tool_result.h"

namespace havrel {

// Every git command gets this long before it is killed.
inline constexpr std::chrono::seconds kGitTimeout{20};

// Arguments: "path" (default "."). Repository root, current branch, the raw
// short status (at most 20000 bytes) and one "changed" entry per status line.
ToolResult gitStatus(const JsonMap& args);

// Arguments: "path" (default "."), "staged", "stat", "maxBytes" (default
// 120000, clamped to 1000 ... 1000000). The diff cut to the byte limit.
ToolResult gitDiff(const JsonMap& args);

// Runs git in cwd and returns its standard output, cut to maxBytes when that
// is above zero (the whole output is read first). Fails with "git command
// timed out" once the deadline has passed, else, when git fails or cannot
// start, with its trimmed standard error or the run error's text.
Result<std::string> gitOutput(const std::string& cwd, int64_t maxBytes, const std::vector<std::string>& args);
Result<std::string> gitOutput(const std::string& cwd, int64_t maxBytes, const std::vector<std::string>& args,
                              std::chrono::milliseconds timeout);

// (code, path) of one short-status line: the first two bytes and the rest,
// each trimmed; a line of at most two bytes is all code.
std::pair<std::string, std::string> gitStatusLine(std::string_view line);

}  // namespace havrel
