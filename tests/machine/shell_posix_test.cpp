// What only /bin/sh shows of the shell tool: exit statuses of signals, raw
// output bytes, streams closed early, a background job holding the output,
// the choice between pwsh and /bin/sh, and output far past the limit with
// the memory it takes.
#include "machine/shell.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "core/args.h"
#include "core/json.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace havrel {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

JsonMap argsOf(const std::string& json) { return parseJson(json)->asMap(); }

TEST(ShellRun, SignalsRawBytesAndClosedStreams) {
  struct Case {
    std::string args;
    int64_t exitCode;
    std::string out;
  } cases[] = {
      {R"({"command": "kill -TERM $$"})", 128 + 15, ""},
      {R"({"command": "printf '\\377\\001'"})", 0, "\xff\x01"},
      {R"({"command": "exec >&- 2>&-; exit 5"})", 5, ""},
  };
  for (const auto& c : cases) {
    auto result = shellRun(argsOf(c.args));
    ASSERT_TRUE(result.has_value()) << c.args << ": " << result.error().message;
    EXPECT_EQ(result->at("exitCode"), Json(c.exitCode)) << c.args;
    EXPECT_EQ(result->at("stdout").asString(), c.out) << c.args;
    EXPECT_EQ(result->at("stderr").asString(), "") << c.args;
  }
}

// The shell exits at once; the job it left in the background holds the
// output open until the deadline ends it.
TEST(ShellRun, BackgroundJobHoldingTheOutputTimesOut) {
  auto result = shellRun(argsOf(R"({"command": "sleep 30 & echo started", "timeoutMs": 500})"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "Command timed out after 500ms");
}

// 100 MB on a stream: the answer carries its first 32 MiB and says it was
// cut; the command still runs to its end (its exit status shows it).
TEST(ShellRun, LongOutputIsCutAt32MiBAndMarked) {
  const std::string zeros(kShellOutputLimit, '\0');
  struct Case {
    std::string command;
    std::string out, err;
    bool outCut, errCut;
  } cases[] = {
      {"head -c 100000000 /dev/zero; echo warning >&2; exit 3", zeros, "warning\n", true, false},
      {"head -c 100000000 /dev/zero >&2; echo fine; exit 3", "fine\n", zeros, false, true},
      {"head -c 100000000 /dev/zero & head -c 100000000 /dev/zero >&2; wait; exit 3", zeros, zeros, true, true},
  };
  for (const auto& c : cases) {
    auto result = shellRun(JsonMap{{"command", Json(c.command)}});
    ASSERT_TRUE(result.has_value()) << c.command << ": " << result.error().message;
    EXPECT_EQ(result->at("exitCode"), Json(int64_t{3})) << c.command;
    EXPECT_EQ(result->at("stdout").asString().size(), c.out.size()) << c.command;
    EXPECT_TRUE(result->at("stdout").asString() == c.out) << c.command;
    EXPECT_EQ(result->at("stderr").asString().size(), c.err.size()) << c.command;
    EXPECT_TRUE(result->at("stderr").asString() == c.err) << c.command;
    // A flag is true when its stream was cut, and absent otherwise.
    auto flag = [&](const char* name) { return result->contains(name) ? result->at(name) : Json(); };
    EXPECT_EQ(flag("stdoutTruncated"), c.outCut ? Json(true) : Json()) << c.command;
    EXPECT_EQ(flag("stderrTruncated"), c.errCut ? Json(true) : Json()) << c.command;
  }
}

// The call's memory does not grow with the output. It runs in a child of
// its own whose peak resident size the kernel reports: 800 MB of output
// kept whole would take at least that much; cut, it takes about 64 MiB more
// than the process had at the fork.
TEST(ShellRun, MemoryStaysBoundedWhateverTheOutput) {
  struct rusage before {};
  ASSERT_EQ(::getrusage(RUSAGE_SELF, &before), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto result = shellRun(JsonMap{
        {"command", Json("head -c 400000000 /dev/zero & head -c 400000000 /dev/zero >&2; wait")}});
    bool cut = result && result->at("stdout").asString().size() == kShellOutputLimit &&
               result->at("stderr").asString().size() == kShellOutputLimit;
    ::_exit(cut ? 0 : 1);
  }
  int status = 0;
  struct rusage child {};
  ASSERT_EQ(::wait4(pid, &status, 0, &child), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's answer was not cut at 32 MiB";
  const long peakKiB = child.ru_maxrss, startKiB = before.ru_maxrss;
  EXPECT_LT(peakKiB, startKiB + 320 * 1024) << "peak " << peakKiB << " KiB, at the fork at most " << startKiB << " KiB";
}

// Only "cmd" exactly selects the command interpreter; everything else asks for
// PowerShell, which on Linux is pwsh when it is on PATH. A stand-in pwsh
// shows which one ran.
TEST(ShellRun, OnlyExactCmdSelectsTheCommandInterpreter) {
  TempFolder folder;
  folder.writeExecutable("pwsh", "#!/bin/sh\nprintf 'pwsh %s %s|%s' \"$1\" \"$2\" \"$3\"\n");
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ScopedEnv path("PATH", folder.path() + ":" + oldPath);
  struct Case {
    Json shell;
    std::string out;
  } cases[] = {
      {Json("cmd"), "sh"},
      {Json("CMD"), "pwsh -NoProfile -Command|printf sh"},
      {Json(" cmd"), "pwsh -NoProfile -Command|printf sh"},
      {Json("bash"), "pwsh -NoProfile -Command|printf sh"},
      {Json("powershell"), "pwsh -NoProfile -Command|printf sh"},
      {Json(), "pwsh -NoProfile -Command|printf sh"},
  };
  for (const auto& c : cases) {
    JsonMap args{{"command", Json("printf sh")}};
    if (!c.shell.isNull()) args["shell"] = c.shell;
    auto result = shellRun(args);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result->at("stdout").asString(), c.out) << stringValue(c.shell);
  }
}

}  // namespace
}  // namespace havrel
