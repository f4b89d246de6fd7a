#pragma once
// Runs a command in PowerShell or the command interpreter.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/tool_result.h"
#include "platform/process.h"

namespace havrel {

// Bytes of each output stream a command's answer carries at most (32 MiB):
// the first ones; the command still runs to its end.
inline constexpr size_t kShellOutputLimit = size_t{32} << 20;

// What a command to run names: its text (trimmed), the shell, and the
// working folder.
struct ShellCommand {
  std::string command;
  bool commandInterpreter = false;  // "shell" is "cmd" exactly; else PowerShell
  std::string folder;               // "cwd" resolved; empty: the bridge's own
};

// Reads "command" (required, "command is required" when blank), "shell" and
// "cwd" (a path that does not resolve is its error).
Result<ShellCommand> readShellCommand(const JsonMap& args);

// Arguments "command", "shell" ("cmd" exactly: the command interpreter, else
// PowerShell), "cwd", "timeoutMs" (default 120000). Answers "exitCode",
// "stdout", "stderr"; a non-zero exit is a normal result. A stream longer
// than kShellOutputLimit is cut to its first kShellOutputLimit bytes and the
// answer gains "stdoutTruncated" or "stderrTruncated" true (absent otherwise).
// A time-out (also one of zero or less, which starts nothing) is "Command
// timed out after %dms".
ToolResult shellRun(const JsonMap& args);

// The result map of a finished process: "exitCode" (read as an unsigned
// 32-bit number, as Windows reports it), "stdout", "stderr".
JsonMap processResult(int64_t exitCode, std::string out, std::string err);

// The answer of a run that had a deadline of timeoutMs: a program that could
// not start is its error, a passed deadline is "Command timed out after
// %dms", a finished program is its result map, with "stdoutTruncated" and
// "stderrTruncated" true for a stream cut at the runner's limit.
ToolResult deadlineResult(Result<platform::ProcessOutcome> outcome, int64_t timeoutMs);

}  // namespace havrel
