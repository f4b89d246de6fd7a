// Every curl example of the page developers' reference runs as written and
// gets the status the reference states for it. The reference keeps each
// example readable: a ```sh block followed by a line such as
//
//   Answer: `409` in mode `ask` (parked for approval); `200` in mode `yolo`.
//
// Each status on that line is checked once, against a fresh bridge in the
// mode named after it (the default mode, ask, when none is), with the home
// folder the reference's "Example set-up" section prepares; a status said to
// come "on a display" is checked with a private Xvfb display in DISPLAY. The status is the
// one of the block's last curl call: the blocks run through /bin/sh with
// $BRIDGE and $TOKEN set and curl wrapped only to dump each answer's headers.
// The bridge is the in-process test bridge, so the repair example finds no
// other bridge to stop and the quit example leaves the test process running.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <sstream>
#include <tuple>

#include "platform/file_system.h"
#include "platform/process.h"
#include "support/private_display.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/test_bridge.h"

extern char** environ;

namespace havrel {
namespace {

using testing::PrivateDisplay;
using testing::ScopedEnv;
using testing::TempFolder;
using testing::TestBridge;

struct Expectation {
  int status = 0;
  std::string mode;  // empty: the default mode of a fresh bridge
  bool display = false;
};

struct Example {
  std::string heading;  // the nearest heading above it
  int line = 0;         // where its block starts in the reference
  int ordinal = 1;      // 1 for the first example under its heading, 2 for the next
  std::string script;
  std::string answerLine;  // empty when the block is not followed by one
  std::vector<Expectation> expectations;
};

struct Reference {
  std::string setUp;  // the sh blocks of the "Example set-up" section, joined
  std::vector<Example> examples;
};

const char* const kSetUpHeading = "## Example set-up";

std::vector<Expectation> expectationsOf(const std::string& answerLine) {
  static const std::regex item("`([0-9]{3})`(?: in mode `([a-z]+)`)?( on a display)?");
  std::vector<Expectation> out;
  for (std::sregex_iterator it(answerLine.begin(), answerLine.end(), item), end; it != end; ++it)
    out.push_back({std::stoi((*it)[1].str()), (*it)[2].str(), (*it)[3].matched});
  return out;
}

Reference readReference() {
  std::string doc =
      platform::readWholeFile(std::string(HAVREL_SOURCE_DIR) + "/docs/api.md").value_or("");
  std::vector<std::string> lines;
  std::istringstream in(doc);
  for (std::string line; std::getline(in, line);) lines.push_back(line);

  Reference ref;
  std::string heading;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("#")) heading = lines[i];
    if (lines[i] != "```sh") continue;
    size_t start = i;
    std::string script;
    for (++i; i < lines.size() && lines[i] != "```"; ++i) script += lines[i] + "\n";
    if (heading == kSetUpHeading) {
      ref.setUp += script;
      continue;
    }
    if (script.find("curl ") == std::string::npos) continue;
    int ordinal = 1;
    for (const Example& earlier : ref.examples) ordinal += earlier.heading == heading ? 1 : 0;
    Example example{heading, static_cast<int>(start + 1), ordinal, script, "", {}};
    size_t next = i + 1;
    while (next < lines.size() && lines[next].empty()) ++next;
    if (next < lines.size() && lines[next].starts_with("Answer: ")) {
      example.answerLine = lines[next];
      example.expectations = expectationsOf(lines[next]);
    }
    ref.examples.push_back(std::move(example));
  }
  return ref;
}

// The last status line curl dumped ("HTTP/1.1 200 OK" gives 200; an
// interim 100 Continue comes before the final one); 0 when none.
int lastStatus(const std::string& headers) {
  int status = 0;
  std::istringstream in(headers);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("HTTP/")) {
      size_t space = line.find(' ');
      if (space != std::string::npos) status = std::atoi(line.c_str() + space + 1);
    }
  return status;
}

struct ShellRun {
  int64_t exitCode = -1;
  std::string output;
};

// Started with posix_spawn, not the bridge's process runner: the emergency
// stop example ends every child the runner has running in this process,
// which would otherwise include the example's own shell.
ShellRun runShell(const std::string& script, const std::string& folder) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {-1, "pipe failed"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);  // its own group: a time-out ends it whole
  posix_spawnattr_setpgroup(&attributes, 0);
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  pid_t pid = -1;
  int started = posix_spawn(&pid, "/bin/sh", &actions, &attributes, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(fds[1]);
  if (started != 0) {
    ::close(fds[0]);
    return {-1, "posix_spawn failed"};
  }
  ShellRun run;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buffer[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
      ::kill(-pid, SIGKILL);
      run.output += "\n(timed out)";
      break;
    }
    ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    run.output.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// Single quotes around a value for /bin/sh.
std::string shellQuoted(const std::string& value) {
  std::string out = "'";
  for (char c : value) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

TEST(ApiExamples, EveryExampleStatesItsAnswer) {
  Reference ref = readReference();
  EXPECT_NE(ref.setUp.find("~/project"), std::string::npos) << "no example set-up section";
  ASSERT_FALSE(ref.examples.empty());
  for (const Example& example : ref.examples) {
    EXPECT_FALSE(example.answerLine.empty()) << "docs/api.md:" << example.line << " (" << example.heading
                                             << ") has no \"Answer:\" line after its example";
    EXPECT_FALSE(!example.answerLine.empty() && example.expectations.empty())
        << "docs/api.md:" << example.line << " names no status: " << example.answerLine;
    for (const Expectation& e : example.expectations)
      EXPECT_TRUE(e.mode.empty() || e.mode == "ask" || e.mode == "auto" || e.mode == "yolo")
          << "docs/api.md:" << example.line << " unknown mode " << e.mode;
  }
}

TEST(ApiExamples, ExtractsStatusesAndModesFromAnAnswerLine) {
  struct Case {
    std::string line;
    std::vector<std::tuple<int, std::string, bool>> expected;
  } cases[] = {
      {"Answer: `200`.", {{200, "", false}}},
      {"Answer: `409` in mode `ask` (parked for approval); `200` in mode `yolo`.",
       {{409, "ask", false}, {200, "yolo", false}}},
      {"Answer: `500` (`{\"error\": \"path is required\"}`).", {{500, "", false}}},
      {"Answer: `409` in mode `ask`; `200` in mode `yolo` on a display.", {{409, "ask", false}, {200, "yolo", true}}},
      {"Answer: none given", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::tuple<int, std::string, bool>> got;
    for (const Expectation& e : expectationsOf(c.line)) got.emplace_back(e.status, e.mode, e.display);
    EXPECT_EQ(got, c.expected) << c.line;
  }
}

struct ExampleRun {
  Example example;
  Expectation expectation;
};

std::vector<ExampleRun> allRuns() {
  std::vector<ExampleRun> runs;
  for (const Example& example : readReference().examples)
    for (const Expectation& e : example.expectations) runs.push_back({example, e});
  return runs;
}

// Names the example in gtest's messages instead of dumping its bytes.
void PrintTo(const ExampleRun& run, std::ostream* out) {
  *out << "docs/api.md:" << run.example.line << " expecting " << run.expectation.status;
}

class ApiExample : public ::testing::TestWithParam<ExampleRun> {};

TEST_P(ApiExample, AnswersAsDocumented) {
  const ExampleRun& run = GetParam();
  SCOPED_TRACE("docs/api.md:" + std::to_string(run.example.line) + " " + run.example.heading + " in mode " +
               (run.expectation.mode.empty() ? "ask (default)" : run.expectation.mode));
  std::optional<PrivateDisplay> display;
  if (run.expectation.display) {
    display.emplace();
    if (display->error() == PrivateDisplay::kNotInstalled) GTEST_SKIP() << display->error();
    ASSERT_EQ(display->error(), "");
  }
  TempFolder home;
  TempFolder scratch;  // holds the headers curl dumps, outside the home folder
  // The bridge runs in this process and expands "~" from HOME.
  ScopedEnv homeEnv("HOME", home.path());
  // Loopback calls never go through a proxy the machine may name.
  const std::string environment = "HOME=" + shellQuoted(home.path()) +
                                  "; export HOME; unset http_proxy https_proxy all_proxy HTTP_PROXY HTTPS_PROXY "
                                  "ALL_PROXY; cd ~\n";

  ShellRun setUp = runShell("set -e\n" + environment + readReference().setUp, scratch.path());
  ASSERT_EQ(setUp.exitCode, 0) << setUp.output;

  TestBridge bridge;
  std::string token = bridge.pair();
  if (!run.expectation.mode.empty()) bridge.setMode(run.expectation.mode);

  const std::string headers = scratch.file("answer-headers");
  std::string script = environment + "BRIDGE=http://127.0.0.1:" + std::to_string(bridge.port()) + "\n" +
                       "TOKEN=" + shellQuoted(token) + "\n" + "curl() { command curl -D " + shellQuoted(headers) +
                       " \"$@\"; }\n" + run.example.script;
  ShellRun result = runShell(script, scratch.path());
  std::string dumped = platform::readWholeFile(headers).value_or("");
  EXPECT_EQ(lastStatus(dumped), run.expectation.status) << run.example.script << "\n" << result.output;
}

std::string runName(const ::testing::TestParamInfo<ExampleRun>& info) {
  std::string name;
  for (char c : info.param.example.heading)
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  // Headings and order, not line numbers: a name must survive edits
  // elsewhere in the reference until the tests are listed again.
  name += "_" + std::to_string(info.param.example.ordinal);
  name += "_" + (info.param.expectation.mode.empty() ? std::string("default") : info.param.expectation.mode);
  name += "_" + std::to_string(info.param.expectation.status);
  if (info.param.expectation.display) name += "_display";
  return name;
}

INSTANTIATE_TEST_SUITE_P(Reference, ApiExample, ::testing::ValuesIn(allRuns()), runName);

}  // namespace
}  // namespace havrel
