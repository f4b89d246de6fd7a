#include "platform/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/posix/spawn.h"
#include "platform/running_processes.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace havrel::platform {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;

ProcessOutcome runShell(const std::string& script, std::chrono::milliseconds timeout = 0ms,
                        const std::string& folder = "") {
  auto outcome = runProcess({{"sh", "-c", script}, folder, timeout});
  EXPECT_TRUE(outcome.has_value()) << (outcome ? "" : outcome.error().message);
  return outcome ? *outcome : ProcessOutcome{};
}

// True once the process is gone or only a zombie waiting for its new parent.
bool processEnded(const std::string& pid) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) return true;
    size_t close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(ProcessRunner, ExitStatusAndSeparateStreams) {
  struct Case {
    std::string script;
    int exitCode;
    std::string out;
    std::string err;
  } cases[] = {
      {"echo out; echo err >&2; exit 3", 3, "out\n", "err\n"},
      {"printf 'a\\377\\000b'", 0, std::string("a\xff\0b", 4), ""},
      {"kill -TERM $$", 128 + 15, "", ""},
      {"kill -KILL $$", 128 + 9, "", ""},
      {"cat; echo done", 0, "done\n", ""},  // standard input is empty, not the test's
      {"exec 1>&- 2>&-; sleep 0.1; exit 4", 4, "", ""},  // streams closed before the end
  };
  for (const auto& c : cases) {
    auto outcome = runShell(c.script);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.script;
    EXPECT_EQ(outcome.stdoutText, c.out) << c.script;
    EXPECT_EQ(outcome.stderrText, c.err) << c.script;
    EXPECT_FALSE(outcome.timedOut) << c.script;
  }
}

TEST(ProcessRunner, OutputLargerThanPipeBuffersOnBothStreams) {
  auto outcome = runShell("head -c 5000000 /dev/zero | tr '\\0' x; head -c 3000000 /dev/zero | tr '\\0' y >&2", 60s);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.stdoutText, std::string(5000000, 'x'));
  EXPECT_EQ(outcome.stderrText, std::string(3000000, 'y'));
}

// Past the limit a stream is read to its end and dropped: the program
// finishes (its exit status shows it wrote everything) and the text holds
// the first bytes.
TEST(ProcessRunner, StreamsPastTheLimitAreDrainedAndCut) {
  struct Case {
    std::string script;
    size_t limit;
    std::string out, err;
    bool outCut, errCut;
  } cases[] = {
      {"head -c 40000000 /dev/zero; head -c 100 /dev/zero >&2; exit 7", kDefaultOutputLimit,
       std::string(kDefaultOutputLimit, '\0'), std::string(100, '\0'), true, false},
      {"head -c 5000 /dev/zero | tr '\\0' e >&2; echo done; exit 7", 4096, "done\n", std::string(4096, 'e'), false, true},
  };
  for (const auto& c : cases) {
    ProcessOptions options{{"sh", "-c", c.script}, "", 60s};
    options.outputLimit = c.limit;
    auto outcome = runProcess(options);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
    EXPECT_FALSE(outcome->timedOut) << c.script;
    EXPECT_EQ(outcome->exitCode, 7) << c.script;
    EXPECT_EQ(outcome->stdoutText.size(), c.out.size()) << c.script;
    EXPECT_TRUE(outcome->stdoutText == c.out) << c.script;
    EXPECT_TRUE(outcome->stderrText == c.err) << c.script;
    EXPECT_EQ(outcome->stdoutTruncated, c.outCut) << c.script;
    EXPECT_EQ(outcome->stderrTruncated, c.errCut) << c.script;
  }
}

// A program that writes without end past the limit still ends at the deadline.
TEST(ProcessRunner, DeadlineStillEndsAProgramPastTheLimit) {
  ProcessOptions options{{"sh", "-c", "yes"}, "", 300ms};
  options.outputLimit = 1000;
  auto outcome = runProcess(options);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  EXPECT_TRUE(outcome->timedOut);
  EXPECT_TRUE(outcome->stdoutTruncated);
  std::string expected;
  while (expected.size() < 1000) expected += "y\n";
  EXPECT_EQ(outcome->stdoutText, expected);
}

TEST(ProcessRunner, WorkingFolderEnvironmentAndNoLeakedDescriptors) {
  TempFolder folder;
  testing::ScopedEnv probe("HAVREL_PROCESS_PROBE", "probe value");
  int leaked = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(leaked, 0);
  std::string fd = std::to_string(leaked);
  auto outcome = runShell("pwd; echo \"$HAVREL_PROCESS_PROBE\"; test -e /proc/$$/fd/" + fd + " && echo leaked; true",
                          0ms, folder.path());
  ::close(leaked);
  char real[4096];
  ASSERT_NE(::realpath(folder.path().c_str(), real), nullptr);
  EXPECT_EQ(outcome.stdoutText, std::string(real) + "\nprobe value\n");
}

TEST(ProcessRunner, UnusableProgramOrFolderGivesThePlatformText) {
  TempFolder folder;
  std::string file = folder.write("plain.txt", "x");
  std::string script = folder.write("not-executable.sh", "#!/bin/sh\n");
  struct Case {
    ProcessOptions options;
    std::string text;
  } cases[] = {
      {{{"havrel-no-such-program"}, "", 0ms}, "start \"havrel-no-such-program\": executable file not found in PATH"},
      {{{"/no/such/program"}, "", 0ms}, "start /no/such/program: no such file or directory"},
      {{{script}, "", 0ms}, "start " + script + ": permission denied"},
      {{{"sh", "-c", "true"}, folder.file("missing"), 0ms}, "chdir " + folder.file("missing") + ": no such file or directory"},
      {{{"sh", "-c", "true"}, file, 0ms}, "chdir " + file + ": not a directory"},
      {{{}, "", 0ms}, "start: no program given"},
  };
  for (const auto& c : cases) {
    auto outcome = runProcess(c.options);
    ASSERT_FALSE(outcome.has_value()) << c.text;
    EXPECT_EQ(outcome.error().message, c.text);
  }
}

// The grandchild keeps the output pipes open: only killing the whole group
// lets the call end at its deadline.
TEST(ProcessRunner, DeadlineKillsTheWholeGroup) {
  auto outcome = runShell("sleep 30 & echo $!; wait; echo never", 300ms);
  EXPECT_TRUE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, 128 + 9);
  std::string grandchild = outcome.stdoutText.substr(0, outcome.stdoutText.find('\n'));
  ASSERT_FALSE(grandchild.empty());
  EXPECT_TRUE(processEnded(grandchild));

  // A child that exits at once and leaves a grandchild holding the pipes.
  outcome = runShell("sleep 30 &", 300ms);
  EXPECT_TRUE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, 0);

  // One that escaped the group: the call still ends at the deadline.
  outcome = runShell("setsid sleep 2; true", 300ms);
  EXPECT_TRUE(outcome.timedOut);
}

// Reaps children that earlier code of this process left behind, so the
// checks below see only what the runner leaves.
void reapEarlierChildren() {
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

// A run past the check when the stop came registers its group after the
// stop's sweep: it is ended there and then.
TEST(ProcessRunner, AGroupRegisteredWhileRunsAreHeldIsEndedAtOnce) {
  struct AllowAfter {
    ~AllowAfter() { allowNewProcesses(); }
  } allowAfter;
  int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(nullFd, 0);
  auto sleeper = findProgram("sleep");
  ASSERT_TRUE(sleeper.has_value());
  auto pid = spawnInGroup(*sleeper, {"sleep", "30"}, "", nullFd, nullFd, nullFd);
  ::close(nullFd);
  ASSERT_TRUE(pid.has_value()) << pid.error().message;
  endRunningProcesses();
  addRunningGroup(*pid);
  EXPECT_EQ(waitChild(*pid), 128 + SIGKILL);
  removeRunningGroup(*pid);
}

TEST(ProcessRunner, NoZombiesLeftBehind) {
  reapEarlierChildren();
  runShell("exit 0");
  runShell("sleep 30", 100ms);
  auto failed = runProcess({{"sh", "-c", "true"}, "/no/such/folder", 0ms});
  EXPECT_FALSE(failed.has_value());
  EXPECT_LE(::waitpid(-1, nullptr, WNOHANG), 0);  // no child of ours has ended unreaped
}

TEST(ProcessRunner, StartDetachedRunsWithoutWaiting) {
  TempFolder folder;
  reapEarlierChildren();
  std::string marker = folder.file("marker");
  ASSERT_TRUE(startDetached({"sh", "-c", "sleep 0.2; echo ran > '" + marker + "'"}).has_value());
  EXPECT_TRUE(folder.waitUntil("marker", [](const std::string& text) { return text == "ran\n"; }));
  EXPECT_LE(::waitpid(-1, nullptr, WNOHANG), 0);  // nothing left to reap

  auto missing = startDetached({"havrel-no-such-program"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "start \"havrel-no-such-program\": executable file not found in PATH");
}

}  // namespace
}  // namespace havrel::platform
