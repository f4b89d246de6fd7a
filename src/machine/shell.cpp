#include "machine/shell.h"

#include <chrono>

#include "core/args.h"
#include "core/user_path.h"
#include "platform/process.h"
#include "text/plain_text.h"

namespace havrel {
namespace {

std::string timedOutText(int64_t timeoutMs) { return "Command timed out after " + std::to_string(timeoutMs) + "ms"; }

// Runs the program with the same result map and time-out error, keeping at
// most kShellOutputLimit bytes of each stream; timeoutMs of zero or less
// fails at once, folder empty means the bridge's own.
ToolResult runWithDeadline(const std::vector<std::string>& argv, const std::string& folder, int64_t timeoutMs) {
  // A deadline already passed: nothing is started.
  if (timeoutMs <= 0) return fail(timedOutText(timeoutMs));
  platform::ProcessOptions options;
  options.argv = argv;
  options.workingFolder = folder;
  options.timeout = std::chrono::milliseconds(timeoutMs);
  options.outputLimit = kShellOutputLimit;
  return deadlineResult(platform::runProcess(options), timeoutMs);
}

}  // namespace

Result<ShellCommand> readShellCommand(const JsonMap& args) {
  ShellCommand out;
  out.command = std::string(trimSpace(stringValue(arg(args, "command"))));
  if (out.command.empty()) return fail("command is required");
  // Only "cmd" exactly picks the command interpreter.
  out.commandInterpreter = stringValue(arg(args, "shell")) == "cmd";
  std::string cwd(trimSpace(stringValue(arg(args, "cwd"))));
  if (!cwd.empty()) {
    auto resolved = resolveUserPath(cwd);
    if (!resolved) return fail(resolved.error());
    out.folder = *resolved;
  }
  return out;
}

ToolResult shellRun(const JsonMap& args) {
  auto shell = readShellCommand(args);
  if (!shell) return std::unexpected(shell.error());
  const int64_t timeoutMs = intValue(arg(args, "timeoutMs"), 120000);
  return runWithDeadline(platform::shellArgv(shell->commandInterpreter, shell->command), shell->folder, timeoutMs);
}

ToolResult deadlineResult(Result<platform::ProcessOutcome> outcome, int64_t timeoutMs) {
  if (!outcome) return fail(outcome.error());
  if (outcome->timedOut) return fail(timedOutText(timeoutMs));
  JsonMap result = processResult(outcome->exitCode, std::move(outcome->stdoutText), std::move(outcome->stderrText));
  // Only a cut stream is marked, so ordinary answers keep their three keys.
  if (outcome->stdoutTruncated) result.emplace("stdoutTruncated", true);
  if (outcome->stderrTruncated) result.emplace("stderrTruncated", true);
  return result;
}

JsonMap processResult(int64_t exitCode, std::string out, std::string err) {
  return JsonMap{{"exitCode", Json(static_cast<int64_t>(static_cast<uint32_t>(exitCode)))},
                 {"stdout", Json(std::move(out))},
                 {"stderr", Json(std::move(err))}};
}

}  // namespace havrel
