#include "machine/shell.h"

#include <cstdlib>
#include <filesystem>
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

std::string realPath(const std::string& path) { return std::filesystem::canonical(path).string(); }

struct Expected {
  int64_t exitCode;
  std::string out;
  std::string err;
};

void expectResult(const ToolResult& result, const Expected& want, const std::string& label) {
  ASSERT_TRUE(result.has_value()) << label << ": " << result.error().message;
  EXPECT_EQ(result->at("exitCode"), Json(want.exitCode)) << label;
  EXPECT_EQ(result->at("stdout").asString(), want.out) << label;
  EXPECT_EQ(result->at("stderr").asString(), want.err) << label;
}

TEST(ShellRun, ResultsAndArgumentReading) {
  struct Case {
    std::string args;
    Expected want;
  } cases[] = {
      {R"({"command": "echo out; echo err >&2; exit 3"})", {3, "out\n", "err\n"}},
      {R"({"command": "  printf 'a b'  ", "shell": "cmd"})", {0, "a b", ""}},
      {R"({"command": "kill -TERM $$"})", {128 + 15, "", ""}},
      {R"({"command": "printf '\\377\\001'"})", {0, "\xff\x01", ""}},
      {R"({"command": "echo ok", "timeoutMs": "abc"})", {0, "ok\n", ""}},
      {R"({"command": "echo ok", "timeoutMs": 1e300})", {0, "ok\n", ""}},
      {R"({"command": "echo ok", "timeoutMs": true})", {0, "ok\n", ""}},
      {R"({"command": "exec >&- 2>&-; exit 5"})", {5, "", ""}},
  };
  for (const auto& c : cases) expectResult(shellRun(argsOf(c.args)), c.want, c.args);
}

TEST(ShellRun, ErrorsAndTimeOuts) {
  TempFolder folder;
  std::string file = folder.write("file.txt", "x");
  std::string missing = folder.file("missing");
  struct Case {
    JsonMap args;
    std::string error;
  } cases[] = {
      {argsOf("{}"), "command is required"},
      {argsOf(R"({"command": " \t\n "})"), "command is required"},
      {argsOf(R"({"command": "echo x", "timeoutMs": 0})"), "Command timed out after 0ms"},
      {argsOf(R"({"command": "echo x", "timeoutMs": -5})"), "Command timed out after -5ms"},
      // Output written before the deadline is discarded.
      {argsOf(R"({"command": "echo partial; sleep 30", "timeoutMs": "300"})"), "Command timed out after 300ms"},
      {argsOf(R"({"command": "sleep 30", "timeoutMs": 300.9})"), "Command timed out after 300ms"},
      // A grandchild holding the output open does not keep the call waiting.
      {argsOf(R"({"command": "sh -c \"sleep 100; true\"", "timeoutMs": 1000})"), "Command timed out after 1000ms"},
      {argsOf(R"({"command": "sleep 30 & echo started", "timeoutMs": 500})"), "Command timed out after 500ms"},
      {JsonMap{{"command", Json("echo x")}, {"cwd", Json(missing)}}, "chdir " + missing + ": no such file or directory"},
      {JsonMap{{"command", Json("echo x")}, {"cwd", Json(file)}}, "chdir " + file + ": not a directory"},
  };
  for (const auto& c : cases) {
    auto result = shellRun(c.args);
    ASSERT_FALSE(result.has_value()) << c.error;
    EXPECT_EQ(result.error().message, c.error);
  }
}

TEST(ShellRun, OutputOfSeveralMebibytesOnBothStreams) {
  auto result = shellRun(argsOf(
      R"({"command": "head -c 6000000 /dev/zero | tr '\\0' o & head -c 4000000 /dev/zero | tr '\\0' e >&2; wait"})"));
  expectResult(result, {0, std::string(6000000, 'o'), std::string(4000000, 'e')}, "large output");
}

TEST(ShellRun, WorkingFolders) {
  TempFolder folder;
  // A home folder of the test's own, with a folder below it.
  TempFolder homeFolder;
  std::filesystem::create_directories(homeFolder.file("below"));
  ScopedEnv homeEnv("HOME", homeFolder.path());
  std::string home = homeFolder.path();
  ASSERT_FALSE(home.empty());
  std::string here = std::filesystem::current_path().string();
  struct Case {
    std::string cwd;
    std::string folder;
  } cases[] = {
      {"~", realPath(home)},
      {"  " + folder.path() + "  ", realPath(folder.path())},
      {".", realPath(here)},
      {"", realPath(here)},
  };
  for (const auto& c : cases) {
    auto result = shellRun(JsonMap{{"command", Json("pwd -P")}, {"cwd", Json(c.cwd)}});
    expectResult(result, {0, c.folder + "\n", ""}, "cwd " + c.cwd);
  }
  // "~/x" and "~\\x" name a folder below the home folder.
  for (std::string cwd : {"~/below", "~\\below"})
    expectResult(shellRun(JsonMap{{"command", Json("pwd -P")}, {"cwd", Json(cwd)}}),
                 {0, realPath(homeFolder.file("below")) + "\n", ""}, cwd);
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
