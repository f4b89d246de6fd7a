/*
 * Runs git as a child process and turns its output into working-tree status and diff reports.
 * gitOutput puts "git" before the given arguments, runs them in the target folder under a
 * deadline, turns a timeout, a failed start or a nonzero exit into an error, and caps standard
 * output. gitStatus and gitDiff each resolve the folder through targetFolder and run the main git
 * command, whose failure fails the tool. They also run side queries through queryOrEmpty, whose
 * failure only leaves a field empty. gitStatusLine splits each short-status line for gitStatus.
 */
#include "project/git.h"

#include "core/args.h"
#include "platform/process.h"
#include "project/target_folder.h"
#include "text/lines.h"
#include "text/plain_text.h"

namespace havrel {
namespace {

// Output cap for the one-line root and branch queries.
constexpr int64_t kQueryCap = 10000;
constexpr int64_t kStatusCap = 20000;
// Default and clamp range for gitDiff's maxBytes; the clamp also bounds the limit + 1 that gitDiff
// passes to gitOutput.
constexpr int64_t kDefaultDiffBytes = 120000;
constexpr int64_t kMinDiffBytes = 1000;
constexpr int64_t kMaxDiffBytes = 1000000;

// Root and branch are extras: a failure leaves the field empty.
std::string queryOrEmpty(const std::string& cwd, const std::vector<std::string>& args) {
  auto out = gitOutput(cwd, kQueryCap, args);
  return out ? std::string(trimSpace(*out)) : std::string();
}

}  // namespace

Result<std::string> gitOutput(const std::string& cwd, int64_t maxBytes, const std::vector<std::string>& args) {
  // Uses kGitTimeout (20 s), converted to milliseconds.
  return gitOutput(cwd, maxBytes, args, kGitTimeout);
}

Result<std::string> gitOutput(const std::string& cwd, int64_t maxBytes, const std::vector<std::string>& args,
                              std::chrono::milliseconds timeout) {
  // The deadline is taken before the process starts, so the check below also covers start-up time.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  platform::ProcessOptions options;
  options.argv.reserve(args.size() + 1);
  options.argv.push_back("git");
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.workingFolder = cwd;
  options.timeout = timeout;
  auto run = platform::runProcess(options);

  // A run that outlived its deadline is reported as such, whatever it left behind.
  if ((run && run->timedOut) || std::chrono::steady_clock::now() >= deadline) return fail("git command timed out");
  if (!run) return fail(run.error());
  if (run->exitCode != 0) {
    std::string_view stderrText = trimSpace(run->stderrText);
    // Git's own message, trimmed, is preferred; the exit status number is used only when standard
    // error is blank.
    if (!stderrText.empty()) return fail(std::string(stderrText));
    return fail("exit status " + std::to_string(run->exitCode));
  }
  std::string out = std::move(run->stdoutText);
  // A maxBytes of 0 or less means no cap. The cut counts bytes, so it may split a multi-byte
  // character; e.g. 20001 bytes of status under the 20000 cap become 20000.
  if (maxBytes > 0 && out.size() > static_cast<size_t>(maxBytes)) out.resize(static_cast<size_t>(maxBytes));
  return out;
}

std::pair<std::string, std::string> gitStatusLine(std::string_view line) {
  if (line.size() <= 2) return {std::string(trimSpace(line)), std::string()};
  return {std::string(trimSpace(line.substr(0, 2))), std::string(trimSpace(line.substr(2)))};
}

ToolResult gitStatus(const JsonMap& args) {
  auto cwd = targetFolder(args);
  if (!cwd) return fail(cwd.error());
  // Up to three git runs, each with its own timeout; only a failure of the status run fails the
  // tool.
  std::string repoRoot = queryOrEmpty(*cwd, {"rev-parse", "--show-toplevel"});
  std::string branch = queryOrEmpty(*cwd, {"branch", "--show-current"});
  auto status = gitOutput(*cwd, kStatusCap, {"status", "--short", "--branch"});
  if (!status) return fail(status.error());

  // When the cap cut the text, its last line may be partial; it is kept as is.
  JsonArray changed;
  for (const std::string& line : splitLines(*status)) {
    // Skips the "##" branch header line that --branch adds, and blank lines.
    if (line.starts_with("##") || trimSpace(line).empty()) continue;
    auto [code, path] = gitStatusLine(line);
    changed.emplace_back(JsonMap{{"code", std::move(code)}, {"path", std::move(path)}});
  }
  // Counts changed entries, not lines of the raw status.
  int64_t total = static_cast<int64_t>(changed.size());
  return JsonMap{
      {"path", *cwd},
      {"repoRoot", std::move(repoRoot)},
      {"branch", std::move(branch)},
      {"status", std::move(*status)},
      {"changed", std::move(changed)},
      {"total", total},
  };
}

ToolResult gitDiff(const JsonMap& args) {
  auto cwd = targetFolder(args);
  if (!cwd) return fail(cwd.error());
  // E.g. a missing maxBytes gives 120000, 50 becomes 1000 and 5000000 becomes 1000000.
  int64_t limit = clamp(intValue(arg(args, "maxBytes"), kDefaultDiffBytes), kMinDiffBytes, kMaxDiffBytes);
  bool staged = boolValue(arg(args, "staged"));
  bool stat = boolValue(arg(args, "stat"));

  std::vector<std::string> command = {"diff"};
  if (staged) command.push_back("--cached");
  if (stat) command.push_back("--stat");
  // One byte over the limit tells a diff of exactly the limit from a longer one.
  auto diff = gitOutput(*cwd, limit + 1, command);
  if (!diff) return fail(diff.error());
  // E.g. with limit 1000, a 1500-byte diff comes back as 1001 bytes, so truncated is true and it
  // is cut to 1000; a diff of exactly 1000 bytes is not truncated.
  bool truncated = diff->size() > static_cast<size_t>(limit);
  if (truncated) diff->resize(static_cast<size_t>(limit));

  // Asked after the diff; a failure here leaves repoRoot empty and does not fail the tool.
  std::string repoRoot = queryOrEmpty(*cwd, {"rev-parse", "--show-toplevel"});
  // The size after any cut, so it is never above the limit.
  int64_t bytes = static_cast<int64_t>(diff->size());
  return JsonMap{
      {"path", *cwd},           {"repoRoot", std::move(repoRoot)}, {"staged", staged},
      {"stat", stat},           {"diff", std::move(*diff)},        {"bytes", bytes},
      {"truncated", truncated},
  };
}

}  // namespace havrel
