// Background jobs under /bin/sh: output arriving while a job runs, standard
// input, stopping a whole tree, a burst past the kept 4 MiB, the limit of
// running jobs, forgetting finished jobs, and the emergency stop and the
// quit ending what runs.
#include "machine/shell_jobs.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/args.h"
#include "core/emergency_stop.h"
#include "support/bridge_process.h"
#include "support/http_client.h"
#include "support/temp_folder.h"
#include "support/test_bridge.h"
#include "support/test_environment.h"
#include "text/binary_bytes.h"

namespace havrel {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;
using testing::TestBridge;
using testing::TestEnvironment;

JsonMap job(const std::string& jobId, JsonMap more = {}) {
  more["jobId"] = Json(jobId);
  return more;
}

std::string startJob(ShellJobs& jobs, const std::string& command) {
  auto started = jobs.start(JsonMap{{"command", Json(command)}});
  if (!started) throw std::runtime_error(started.error().message);
  return started->at("jobId").asString();
}

// Whether the process is gone: no such process, or a zombie nobody reaped yet.
bool processGone(int64_t pid) {
  if (::kill(static_cast<pid_t>(pid), 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

bool goneWithin(int64_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!processGone(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Reads until the job ends, each time from where the last read stopped;
// returns all stdout and the reads' answers.
struct ReadAll {
  std::string out;
  std::vector<JsonMap> reads;
};
ReadAll readUntilEnd(ShellJobs& jobs, const std::string& jobId) {
  ReadAll all;
  int64_t offset = 0;
  for (int round = 0; round < 200; ++round) {
    auto read = jobs.read(job(jobId, {{"stdoutOffset", Json(offset)}, {"waitMs", Json(int64_t{5000})}}));
    if (!read) throw std::runtime_error(read.error().message);
    all.out += read->at("stdout").asString();
    offset = read->at("nextStdoutOffset").asInt();
    all.reads.push_back(*read);
    if (read->at("running") == Json(false)) break;
  }
  return all;
}

TEST(ShellJobs, LinesArriveWhileTheJobRuns) {
  ShellJobs jobs(defaultEnvironment());
  std::string id = startJob(jobs, "for i in 1 2 3; do echo line$i; sleep 1; done; exit 4");
  ReadAll all = readUntilEnd(jobs, id);
  EXPECT_EQ(all.out, "line1\nline2\nline3\n");
  // Each line came in a read of its own while the job still ran; the last
  // read tells how it ended.
  ASSERT_GE(all.reads.size(), 3u);
  EXPECT_EQ(all.reads[0].at("stdout"), Json("line1\n"));
  EXPECT_EQ(all.reads[0].at("running"), Json(true));
  EXPECT_EQ(all.reads[0].at("exitCode"), Json());
  EXPECT_EQ(all.reads[1].at("stdout"), Json("line2\n"));
  const JsonMap& last = all.reads.back();
  EXPECT_EQ(last.at("exitCode"), Json(int64_t{4}));
  EXPECT_TRUE(last.at("endedAt").isString());
  EXPECT_EQ(last.at("droppedStdoutBytes"), Json(int64_t{0}));
}

TEST(ShellJobs, StandardInputIsWrittenAndClosed) {
  struct Case {
    std::string command;
    std::string input;
    bool close;
    std::string out;
  } cases[] = {
      {"read x; echo got $x", "hello\n", false, "got hello\n"},
      {"cat; echo done", "one\ntwo", true, "one\ntwodone\n"},
      {"wc -c", "", true, "0\n"},
  };
  ShellJobs jobs(defaultEnvironment());
  for (const auto& c : cases) {
    std::string id = startJob(jobs, c.command);
    auto written = jobs.write(job(id, {{"input", Json(c.input)}, {"close", Json(c.close)}}));
    ASSERT_TRUE(written.has_value()) << c.command << ": " << written.error().message;
    EXPECT_EQ(written->at("bytes"), Json(static_cast<int64_t>(c.input.size()))) << c.command;
    ReadAll all = readUntilEnd(jobs, id);
    std::string out = all.out;
    out.erase(0, out.find_first_not_of(' '));  // wc pads its count on some systems
    EXPECT_EQ(out, c.out) << c.command;
    EXPECT_EQ(all.reads.back().at("exitCode"), Json(int64_t{0})) << c.command;
    // A job that ended takes no more input.
    auto late = jobs.write(job(id, {{"input", Json("x")}}));
    ASSERT_FALSE(late.has_value()) << c.command;
    EXPECT_EQ(late.error().message, "job " + id + " has ended");
  }
}

// The tree's root and a grandchild both end; a tree that ignores SIGTERM is
// killed after the grace.
TEST(ShellJobs, StopEndsTheWholeTree) {
  struct Case {
    std::string command;
    int64_t exitCode;
  } cases[] = {
      {"sleep 100 & echo $!; wait", 128 + SIGTERM},
      {"trap '' TERM; sleep 100 & echo $!; while :; do sleep 1; done", 128 + SIGKILL},
  };
  ShellJobs jobs(defaultEnvironment());
  for (const auto& c : cases) {
    auto started = jobs.start(JsonMap{{"command", Json(c.command)}});
    ASSERT_TRUE(started.has_value()) << started.error().message;
    std::string id = started->at("jobId").asString();
    int64_t root = started->at("pid").asInt();
    auto first = jobs.read(job(id, {{"waitMs", Json(int64_t{5000})}}));
    ASSERT_TRUE(first.has_value());
    int64_t grandchild = std::stoll(first->at("stdout").asString());
    ASSERT_FALSE(processGone(grandchild)) << c.command;

    auto stopped = jobs.stop(job(id));
    ASSERT_TRUE(stopped.has_value()) << stopped.error().message;
    EXPECT_EQ(stopped->at("stopped"), Json(true)) << c.command;
    EXPECT_EQ(stopped->at("exitCode"), Json(c.exitCode)) << c.command;
    EXPECT_TRUE(goneWithin(root, 2s)) << c.command;
    EXPECT_TRUE(goneWithin(grandchild, 2s)) << c.command;
    // Stopping again changes nothing.
    auto again = jobs.stop(job(id));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->at("stopped"), Json(false));
    EXPECT_EQ(again->at("exitCode"), Json(c.exitCode));
  }
}

// 5 MiB at once ("éé\n", five bytes, over and over): a reader that keeps up
// as well as it can sees every byte either given or counted as dropped, never
// a cut character; a reader that starts late sees the last 4 MiB, less the
// rest of a character the drop cut.
TEST(ShellJobs, ABurstPastTheKeptOutputCountsWhatWasDropped) {
  const int64_t total = 5 * 1024 * 1024;
  ShellJobs jobs(defaultEnvironment());
  std::string id = startJob(jobs, "yes 'éé' | head -c " + std::to_string(total));
  int64_t offset = 0, given = 0, dropped = 0;
  for (int round = 0; round < 10000; ++round) {
    auto read = jobs.read(job(id, {{"stdoutOffset", Json(offset)}, {"waitMs", Json(int64_t{2000})}}));
    ASSERT_TRUE(read.has_value()) << read.error().message;
    const std::string& text = read->at("stdout").asString();
    EXPECT_FALSE(isBinaryContent(text)) << "cut character at offset " << offset;
    EXPECT_EQ(read->at("nextStdoutOffset").asInt(),
              offset + read->at("droppedStdoutBytes").asInt() + static_cast<int64_t>(text.size()));
    given += static_cast<int64_t>(text.size());
    dropped += read->at("droppedStdoutBytes").asInt();
    offset = read->at("nextStdoutOffset").asInt();
    if (read->at("running") == Json(false)) break;
  }
  EXPECT_EQ(offset, total);
  EXPECT_EQ(given + dropped, total);

  auto late = jobs.read(job(id));
  ASSERT_TRUE(late.has_value());
  // 1 MiB dropped ends one byte into a five-byte unit, inside the first "é".
  EXPECT_EQ(late->at("droppedStdoutBytes"), Json(int64_t{1024 * 1024 + 1}));
  const std::string& text = late->at("stdout").asString();
  EXPECT_EQ(static_cast<int64_t>(text.size()), 4 * 1024 * 1024 - 1);
  EXPECT_EQ(text.substr(0, 6), "\xC3\xA9\n\xC3\xA9\xC3");
  EXPECT_FALSE(isBinaryContent(text));

  auto listed = jobs.list();
  ASSERT_TRUE(listed.has_value());
  const Json& entry = listed->at("jobs").asArray().at(0);
  EXPECT_EQ(*entry.find("stdoutBytes"), Json(total));
  EXPECT_EQ(*entry.find("droppedStdoutBytes"), Json(int64_t{1024 * 1024}));
}

TEST(ShellJobs, AtMostSixteenRunAtOnce) {
  ShellJobs jobs(defaultEnvironment());
  std::vector<std::string> ids;
  for (int i = 0; i < kMaxRunningJobs; ++i) ids.push_back(startJob(jobs, "sleep 30"));
  auto refused = jobs.start(JsonMap{{"command", Json("echo never")}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "too many running jobs (16)");
  // One ended frees a place; the ended one still counts as a job.
  ASSERT_TRUE(jobs.stop(job(ids[0])).has_value());
  EXPECT_TRUE(jobs.start(JsonMap{{"command", Json("sleep 30")}}).has_value());
  EXPECT_EQ(jobs.list()->at("jobs").asArray().size(), 17u);
  EXPECT_FALSE(jobs.start(JsonMap{{"command", Json("echo never")}}).has_value());
}

TEST(ShellJobs, AFinishedJobIsForgottenAfterTenMinutes) {
  TestEnvironment env;
  SteadyTime now = std::chrono::steady_clock::now();
  env.clock = [&now] { return now; };
  ShellJobs jobs(env);
  std::string done = startJob(jobs, "echo hi");
  std::string running = startJob(jobs, "sleep 30");
  readUntilEnd(jobs, done);
  now += kJobKeepTime - 1s;
  EXPECT_TRUE(jobs.read(job(done)).has_value());
  now += 1s;
  auto forgotten = jobs.read(job(done));
  ASSERT_FALSE(forgotten.has_value());
  EXPECT_EQ(forgotten.error().message, "no job " + done);
  // A running job is kept however long it runs.
  auto all = jobs.list();
  ASSERT_TRUE(all.has_value());
  const JsonArray& listed = all->at("jobs").asArray();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(*listed[0].find("jobId"), Json(running));
}

TEST(ShellJobs, BadArgumentsAreRefused) {
  ShellJobs jobs(defaultEnvironment());
  std::string id = startJob(jobs, "sleep 30");
  struct Case {
    std::string tool;
    JsonMap args;
    std::string error;
  } cases[] = {
      {"start", {}, "command is required"},
      {"start", {{"command", Json("echo")}, {"cwd", Json("/no/such/folder")}}, "chdir /no/such/folder: no such file or directory"},
      {"read", {}, "jobId is required"},
      {"read", {{"jobId", Json("job-999")}}, "no job job-999"},
      {"read", job(id, {{"stdoutOffset", Json(int64_t{-1})}}), "stdoutOffset must be a byte offset of zero or more"},
      {"write", job(id, {{"input", Json(int64_t{5})}}), "input must be text"},
      {"stop", {{"jobId", Json("nope")}}, "no job nope"},
  };
  for (const auto& c : cases) {
    ToolResult result = c.tool == "start"  ? jobs.start(c.args)
                        : c.tool == "read" ? jobs.read(c.args)
                        : c.tool == "write" ? jobs.write(c.args)
                                            : jobs.stop(c.args);
    ASSERT_FALSE(result.has_value()) << c.tool << " " << c.error;
    EXPECT_EQ(result.error().message, c.error);
  }
}

// ---- through the bridge -------------------------------------------------

int64_t toolInt(const testing::HttpReply& reply, const char* key) {
  return intValue(*reply.json().find("result")->find(key), -1);
}

// The emergency stop ends a running shell.run at once (its later step never
// runs) and every job; the call answers as one refused while paused.
TEST(ShellJobsBridge, EmergencyStopEndsRunningCallsAndJobs) {
  TempFolder folder;
  TestBridge bridge;
  bridge.pair();
  bridge.setMode("yolo");
  const std::string marker = folder.path() + "/after-stop.txt";
  auto started = bridge.callTool("shell.start", JsonMap{{"command", Json("sleep 100 & echo $!; wait")}});
  ASSERT_EQ(started.status, 200) << started.body;
  int64_t jobPid = toolInt(started, "pid");

  auto call = std::async(std::launch::async, [&] {
    testing::HttpClient client("127.0.0.1", bridge.port());
    return client.request("POST", "/tool/shell.run",
                          encodeJsonCompact(JsonMap{{"command", Json("echo $$ > " + folder.path() +
                                                                     "/pid; sleep 30; echo finished > " + marker)}}),
                          bridge.auth());
  });
  // Wait until the command runs.
  const std::string pidFile = folder.path() + "/pid";
  for (int i = 0; i < 500 && !std::filesystem::exists(pidFile); ++i) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(100ms);
  auto stop = bridge.authedPost("/emergency-stop");
  EXPECT_EQ(stop.status, 200);
  ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
  auto answer = call.get();
  EXPECT_EQ(answer.status, 409);
  EXPECT_EQ(answer.error(), kPausedMessage);
  std::ifstream pidText(pidFile);
  int64_t shellPid = 0;
  pidText >> shellPid;
  EXPECT_TRUE(goneWithin(shellPid, 2s));
  EXPECT_TRUE(goneWithin(jobPid, 2s));
  EXPECT_FALSE(std::filesystem::exists(marker));
  auto all = bridge.app().jobs.list();
  ASSERT_TRUE(all.has_value());
  const JsonArray& listed = all->at("jobs").asArray();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(*listed[0].find("running"), Json(false));
}

// A quit ends every job before the process exits: no process of any tree is
// left.
TEST(ShellJobsBridge, QuitEndsEveryJob) {
  TestBridge bridge;
  bridge.pair();
  bridge.setMode("yolo");
  std::vector<int64_t> pids;
  for (int i = 0; i < 3; ++i) {
    auto started = bridge.callTool("shell.start", JsonMap{{"command", Json("sleep 100 & echo $!; wait")}});
    ASSERT_EQ(started.status, 200) << started.body;
    pids.push_back(toolInt(started, "pid"));
    auto read = bridge.callTool(
        "shell.read", JsonMap{{"jobId", started.json().find("result")->find("jobId")->asString()},
                              {"waitMs", Json(int64_t{5000})}});
    pids.push_back(std::stoll(read.json().find("result")->find("stdout")->asString()));
  }
  for (int64_t pid : pids) ASSERT_FALSE(processGone(pid));
  auto exited = std::make_shared<std::promise<int>>();
  bridge.env().exit = [exited](int code) { exited->set_value(code); };
  EXPECT_EQ(bridge.post("/control/quit").status, 200);
  auto code = exited->get_future();
  ASSERT_EQ(code.wait_for(10s), std::future_status::ready);
  for (int64_t pid : pids) EXPECT_TRUE(goneWithin(pid, 2s)) << pid;
}

// The built bridge ended by a signal (Ctrl+C, a kill, a closed terminal)
// ends its jobs first, then exits as the signal would have made it.
TEST(ShellJobsProcess, ATerminationSignalEndsEveryJob) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    TempFolder data;
    const int port = testing::freePort();
    testing::BridgeProcess bridge({{"LOCAL_HAVREL_DATA", data.path()}, {"LOCAL_HAVREL_PORT", std::to_string(port)}});
    ASSERT_NE(bridge.banner().find("listening"), std::string::npos);
    testing::HttpClient client("127.0.0.1", port);
    std::string token = client.request("POST", "/pair/start").json().find("token")->asString();
    testing::Headers auth{{"Authorization", "Bearer " + token}};
    client.request("POST", "/settings/permission-mode", R"({"mode":"yolo"})", auth);
    auto started = client.request("POST", "/tool/shell.start", R"({"command":"sleep 100 & echo $!; wait"})", auth);
    ASSERT_EQ(started.status, 200) << started.body;
    const Json answer = started.json();
    const Json& result = *answer.find("result");
    int64_t root = intValue(*result.find("pid"), -1);
    auto read = client.request(
        "POST", "/tool/shell.read",
        encodeJsonCompact(JsonMap{{"jobId", *result.find("jobId")}, {"waitMs", Json(int64_t{5000})}}), auth);
    int64_t grandchild = std::stoll(read.json().find("result")->find("stdout")->asString());
    ASSERT_FALSE(processGone(root));
    ASSERT_FALSE(processGone(grandchild));

    ::kill(bridge.pid(), signal);
    EXPECT_EQ(bridge.waitExit(), 128 + signal) << signal;
    EXPECT_TRUE(goneWithin(root, 2s)) << signal;
    EXPECT_TRUE(goneWithin(grandchild, 2s)) << signal;
  }
}

// Destroying the jobs (the bridge's normal exit) ends them too.
TEST(ShellJobs, DestroyingTheJobsEndsThem) {
  std::vector<int64_t> pids;
  {
    ShellJobs jobs(defaultEnvironment());
    auto started = jobs.start(JsonMap{{"command", Json("sleep 100")}});
    ASSERT_TRUE(started.has_value());
    pids.push_back(started->at("pid").asInt());
  }
  for (int64_t pid : pids) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace havrel
