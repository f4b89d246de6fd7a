#include "machine/shell.h"

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/json.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

// Each request is given for /bin/sh and for cmd.exe, which on Windows is the
// tool's "cmd" shell (Wine's PowerShell prints nothing). What only /bin/sh
// shows (signals, raw bytes, closed streams, background jobs, the pwsh
// fallback) is in shell_posix_test.cpp.

namespace havrel {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::TempFolder;

bool onWindows() { return platform::pathSeparator() == '\\'; }

// The text for /bin/sh or for cmd.exe.
std::string forShell(const std::string& posixShell, const std::string& windowsShell) {
  return onWindows() ? windowsShell : posixShell;
}

// A line as echo and pwd write it.
std::string line(const std::string& text) { return text + (onWindows() ? "\r\n" : "\n"); }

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
  // Nothing was cut, so the answer has its three keys only.
  EXPECT_EQ(result->size(), 3u) << label;
}

TEST(ShellRun, ResultsAndArgumentReading) {
  struct Case {
    std::string posixArgs, windowsArgs;
    Expected posix, windows;
  } cases[] = {
      {R"({"command": "echo out; echo err >&2; exit 3"})",
       R"({"command": "echo out& echo err>&2& exit 3", "shell": "cmd"})",
       {3, "out\n", "err\n"},
       {3, "out\r\n", "err\r\n"}},
      {R"({"command": "  printf 'a b'  ", "shell": "cmd"})",
       R"({"command": "  echo a b  ", "shell": "cmd"})",
       {0, "a b", ""},
       {0, "a b\r\n", ""}},
      {R"({"command": "echo ok", "timeoutMs": "abc"})",
       R"({"command": "echo ok", "timeoutMs": "abc", "shell": "cmd"})",
       {0, "ok\n", ""},
       {0, "ok\r\n", ""}},
      {R"({"command": "echo ok", "timeoutMs": 1e300})",
       R"({"command": "echo ok", "timeoutMs": 1e300, "shell": "cmd"})",
       {0, "ok\n", ""},
       {0, "ok\r\n", ""}},
      {R"({"command": "echo ok", "timeoutMs": true})",
       R"({"command": "echo ok", "timeoutMs": true, "shell": "cmd"})",
       {0, "ok\n", ""},
       {0, "ok\r\n", ""}},
  };
  for (const auto& c : cases) {
    const std::string& args = onWindows() ? c.windowsArgs : c.posixArgs;
    expectResult(shellRun(argsOf(args)), onWindows() ? c.windows : c.posix, args);
  }
}

TEST(ShellRun, ErrorsAndTimeOuts) {
  TempFolder folder;
  std::string file = folder.write("file.txt", "x");
  std::string missing = folder.file("missing");
  // A folder the runner cannot start in fails with the runner's own words.
  auto chdirError = [](const std::string& where) {
    auto run = platform::runProcess({platform::shellArgv(true, "echo x"), where, 0ms});
    return run ? std::string("<started in ") + where + ">" : run.error().message;
  };
  const std::string sleeper = forShell("sleep 30", "ping -n 30 127.0.0.1 >NUL");
  const std::string grandchild =
      forShell(R"(sh -c \"sleep 100; true\")", R"(cmd /d /c \"ping -n 100 127.0.0.1 >NUL\")");
  const std::string cmd = forShell("", R"(, "shell": "cmd")");
  struct Case {
    JsonMap args;
    std::string error;
  } cases[] = {
      {argsOf("{}"), "command is required"},
      {argsOf(R"({"command": " \t\n "})"), "command is required"},
      {argsOf(R"({"command": "echo x", "timeoutMs": 0})"), "Command timed out after 0ms"},
      {argsOf(R"({"command": "echo x", "timeoutMs": -5})"), "Command timed out after -5ms"},
      // Output written before the deadline is discarded.
      {argsOf(R"({"command": ")" + forShell("echo partial; ", "echo partial& ") + sleeper + R"(", "timeoutMs": "300")" +
              cmd + "}"),
       "Command timed out after 300ms"},
      {argsOf(R"({"command": ")" + sleeper + R"(", "timeoutMs": 300.9)" + cmd + "}"), "Command timed out after 300ms"},
      // A grandchild holding the output open does not keep the call waiting.
      {argsOf(R"({"command": ")" + grandchild + R"(", "timeoutMs": 1000)" + cmd + "}"),
       "Command timed out after 1000ms"},
      {JsonMap{{"command", Json("echo x")}, {"cwd", Json(missing)}}, chdirError(missing)},
      {JsonMap{{"command", Json("echo x")}, {"cwd", Json(file)}}, chdirError(file)},
  };
  for (const auto& c : cases) {
    auto result = shellRun(c.args);
    ASSERT_FALSE(result.has_value()) << c.error;
    EXPECT_EQ(result.error().message, c.error);
  }
}

// Both streams are read while the command runs: neither fills up and stops
// it. cmd.exe has no byte generator, so it types files the test wrote.
TEST(ShellRun, OutputOfSeveralMebibytesOnBothStreams) {
  TempFolder folder;
  const std::string out(6000000, 'o'), err(4000000, 'e');
  std::string command = R"(head -c 6000000 /dev/zero | tr '\0' o & head -c 4000000 /dev/zero | tr '\0' e >&2; wait)";
  if (onWindows()) {
    command = "type \"" + folder.write("out.txt", out) + "\"& type \"" + folder.write("err.txt", err) + "\" 1>&2";
  }
  JsonMap args{{"command", Json(command)}};
  if (onWindows()) args["shell"] = Json("cmd");
  expectResult(shellRun(args), {0, out, err}, "large output");
}

TEST(ShellRun, WorkingFolders) {
  TempFolder folder;
  // A home folder of the test's own, with a folder below it.
  TempFolder homeFolder;
  std::filesystem::create_directories(homeFolder.file("below"));
  ScopedEnv homeEnv({{"HOME", homeFolder.path()}, {"USERPROFILE", homeFolder.path()}});
  std::string home = homeFolder.path();
  ASSERT_FALSE(home.empty());
  std::string here = std::filesystem::current_path().string();
  // pwd -P names the folder with links resolved; cmd.exe's cd as it was set.
  auto shown = [](const std::string& path) { return line(onWindows() ? path : realPath(path)); };
  const std::string pwd = forShell("pwd -P", "cd");
  JsonMap shell = onWindows() ? JsonMap{{"shell", Json("cmd")}} : JsonMap{};
  auto run = [&](const std::string& cwd) {
    JsonMap args = shell;
    args["command"] = Json(pwd);
    args["cwd"] = Json(cwd);
    return shellRun(args);
  };
  struct Case {
    std::string cwd;
    std::string folder;
  } cases[] = {
      {"~", home},
      {"  " + folder.path() + "  ", folder.path()},
      {".", here},
      {"", here},
  };
  for (const auto& c : cases) expectResult(run(c.cwd), {0, shown(c.folder), ""}, "cwd " + c.cwd);
  // "~/x" and "~\\x" name a folder below the home folder.
  for (std::string cwd : {"~/below", "~\\below"}) expectResult(run(cwd), {0, shown(homeFolder.file("below")), ""}, cwd);
}

}  // namespace
}  // namespace havrel
