// What only /bin/sh shows of the shell tool: exit statuses of signals, raw
// output bytes, streams closed early, a background job holding the output,
// and the choice between pwsh and /bin/sh.
#include "machine/shell.h"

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
