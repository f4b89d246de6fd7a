// Background jobs on every platform, with the "cmd" shell: /bin/sh here,
// cmd.exe on Windows, where the tree is a job object (run under Wine).
// Output and standard input, stopping a tree with a grandchild, the limit of
// running jobs, and the emergency stop ending a running shell.run. What only
// /bin/sh shows (signals, process groups, /proc) is in
// shell_jobs_posix_test.cpp.
#include "machine/shell_jobs.h"

#include <filesystem>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/args.h"
#include "core/emergency_stop.h"
#include "platform/paths.h"
#include "support/temp_folder.h"
#include "support/test_bridge.h"

namespace havrel {
namespace {

using namespace std::chrono_literals;
using testing::TestBridge;

bool onWindows() { return platform::pathSeparator() == '\\'; }
std::string forShell(const std::string& posixShell, const std::string& windowsShell) {
  return onWindows() ? windowsShell : posixShell;
}
std::string line(const std::string& text) { return text + (onWindows() ? "\r\n" : "\n"); }

std::string startJob(ShellJobs& jobs, const std::string& command) {
  auto started = jobs.start(JsonMap{{"command", Json(command)}, {"shell", Json("cmd")}});
  if (!started) throw std::runtime_error(started.error().message);
  EXPECT_EQ(started->at("shell"), Json("cmd"));
  return started->at("jobId").asString();
}

JsonMap job(const std::string& jobId, JsonMap more = {}) {
  more["jobId"] = Json(jobId);
  return more;
}

// Reads until the output holds text (cmd.exe writes a line's text and its
// end in two writes, which may come in two reads); all of it so far and the
// offset after it.
std::pair<std::string, int64_t> readUntil(ShellJobs& jobs, const std::string& jobId, const std::string& text) {
  std::string out;
  int64_t offset = 0;
  for (int round = 0; round < 100 && out.find(text) == std::string::npos; ++round) {
    auto read = jobs.read(job(jobId, {{"stdoutOffset", Json(offset)}, {"waitMs", Json(int64_t{5000})}}));
    if (!read) throw std::runtime_error(read.error().message);
    out += read->at("stdout").asString();
    offset = read->at("nextStdoutOffset").asInt();
    if (read->at("running") == Json(false)) break;
  }
  return {out, offset};
}

// Reads until the job ends; all of its standard output and the last answer.
std::pair<std::string, JsonMap> readToEnd(ShellJobs& jobs, const std::string& jobId) {
  std::string out;
  int64_t offset = 0;
  for (int round = 0; round < 100; ++round) {
    auto read = jobs.read(job(jobId, {{"stdoutOffset", Json(offset)}, {"waitMs", Json(int64_t{5000})}}));
    if (!read) throw std::runtime_error(read.error().message);
    out += read->at("stdout").asString();
    offset = read->at("nextStdoutOffset").asInt();
    if (read->at("running") == Json(false)) return {out, *read};
  }
  throw std::runtime_error("the job did not end");
}

TEST(ShellJobsEverywhere, OutputAndStandardInput) {
  ShellJobs jobs(defaultEnvironment());
  // cmd.exe expands %x% when it reads the line, before set /p ran; call
  // expands it again when the echo runs.
  std::string id =
      startJob(jobs, forShell("echo first; read x; echo got $x", "echo first& set /p x=& call echo got %x%"));
  // The first line comes while the job waits for its input.
  auto [first, offset] = readUntil(jobs, id, line("first"));
  EXPECT_EQ(first, line("first"));
  auto state = jobs.read(job(id, {{"stdoutOffset", Json(offset)}}));
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->at("running"), Json(true));
  auto written = jobs.write(job(id, {{"input", Json(line("hello"))}, {"close", Json(true)}}));
  ASSERT_TRUE(written.has_value()) << written.error().message;
  auto [out, last] = readToEnd(jobs, id);
  EXPECT_EQ(out, line("first") + line("got hello"));
  EXPECT_EQ(last.at("exitCode"), Json(int64_t{0}));
}

TEST(ShellJobsEverywhere, StopEndsATreeWithAGrandchild) {
  ShellJobs jobs(defaultEnvironment());
  // The grandchild holds the output open: the job ends only when it is gone.
  std::string id = startJob(jobs, forShell(R"(echo up; sh -c "sleep 100; true")",
                                           R"(echo up& cmd /d /c "ping -n 100 127.0.0.1 >NUL")"));
  EXPECT_EQ(readUntil(jobs, id, line("up")).first, line("up"));
  auto stopped = jobs.stop(job(id));
  ASSERT_TRUE(stopped.has_value()) << stopped.error().message;
  EXPECT_EQ(stopped->at("stopped"), Json(true));
  EXPECT_EQ(stopped->at("exitCode"), Json(int64_t{onWindows() ? 1 : 143}));
  auto after = jobs.read(job(id));
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->at("running"), Json(false));
}

TEST(ShellJobsEverywhere, AtMostSixteenRunAtOnce) {
  ShellJobs jobs(defaultEnvironment());
  for (int i = 0; i < kMaxRunningJobs; ++i) startJob(jobs, forShell("sleep 30", "ping -n 30 127.0.0.1 >NUL"));
  auto refused = jobs.start(JsonMap{{"command", Json("echo never")}, {"shell", Json("cmd")}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "too many running jobs (16)");
}

// The stop ends a shell.run under way: its later step never runs and the
// call answers as refused while paused.
TEST(ShellJobsEverywhere, EmergencyStopEndsARunningCall) {
  testing::TempFolder folder;
  TestBridge bridge;
  bridge.pair();
  bridge.setMode("yolo");
  const std::string marker = folder.file("after-stop.txt");
  const std::string command = forShell("echo started > '" + folder.file("started") + "'; sleep 30; echo finished > '" + marker + "'",
                                       "echo started> \"" + folder.file("started") +
                                           "\"& ping -n 30 127.0.0.1 >NUL& echo finished> \"" + marker + "\"");
  auto call = std::async(std::launch::async, [&] {
    testing::HttpClient client("127.0.0.1", bridge.port());
    return client.request("POST", "/tool/shell.run",
                          encodeJsonCompact(JsonMap{{"command", Json(command)}, {"shell", Json("cmd")}}), bridge.auth());
  });
  for (int i = 0; i < 1000 && !std::filesystem::exists(folder.file("started")); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(std::filesystem::exists(folder.file("started")));
  EXPECT_EQ(bridge.authedPost("/emergency-stop").status, 200);
  ASSERT_EQ(call.wait_for(20s), std::future_status::ready);
  auto answer = call.get();
  EXPECT_EQ(answer.status, 409);
  EXPECT_EQ(answer.error(), kPausedMessage);
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace havrel
