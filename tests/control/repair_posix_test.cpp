// Repair and quit against real bridge processes started with fork and
// exec: the kill is SIGKILL, the exit a wait status.
#include "control/repair.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/bridge_processes.h"
#include "support/bridge_process.h"
#include "support/http_client.h"
#include "support/temp_folder.h"
#include "support/test_bridge.h"

namespace havrel {
namespace {

using testing::BridgeProcess;
using testing::TempFolder;
using testing::TestBridge;

// A bridge binary started on a free port of its own, with its own data folder
// and no control window. Only processes made here are ever killed by these
// tests.
BridgeProcess startBridge(const std::string& dataDir, const std::string& binary = "") {
  return BridgeProcess({{"LOCAL_HAVREL_HOST", "127.0.0.1"},
                        {"LOCAL_HAVREL_PORT", std::to_string(testing::freePort())},
                        {"LOCAL_HAVREL_DATA", dataDir}},
                       binary);
}

// The port its banner names ("... listening at http://127.0.0.1:PORT/"); 0
// when it did not start.
int listeningPort(BridgeProcess& bridge) {
  std::string banner = bridge.banner();
  std::smatch m;
  return std::regex_search(banner, m, std::regex(R"(127\.0\.0\.1:(\d+)/)")) ? std::stoi(m[1]) : 0;
}

// The built bridge copied under the name repair looks for.
std::string bridgeCopy(const TempFolder& folder) {
  std::string copy = folder.file("havrel-bridge");
  std::filesystem::copy_file(HAVREL_BRIDGE_BINARY, copy);
  return copy;
}

// The platform's list, narrowed to the given processes; the real kill.
void narrowTo(testing::TestEnvironment& env, std::vector<int> mine) {
  env.listBridges = [mine] {
    auto all = platform::otherBridgeProcesses(::getpid());
    if (!all) return all;
    std::vector<int> kept;
    for (int id : *all)
      if (std::find(mine.begin(), mine.end(), id) != mine.end()) kept.push_back(id);
    return Result<std::vector<int>>(kept);
  };
  env.stop = platform::killProcess;
}

TEST(StopOtherBridgeProcesses, KillingAGoneProcessIsAFailureEntry) {
  TempFolder folder;
  BridgeProcess child = startBridge(folder.file("data"));
  ASSERT_GT(child.pid(), 0);
  int gone = child.pid();
  ::kill(gone, SIGKILL);
  child.waitStatus();
  testing::TestEnvironment env;
  env.listBridges = [gone] { return Result<std::vector<int>>(std::vector<int>{gone}); };
  env.stop = platform::killProcess;
  auto report = stopOtherBridgeProcesses(env);
  EXPECT_EQ(report.stopped, 0);
  EXPECT_EQ(report.detail, "pid " + std::to_string(gone) + " kill failed: no such process");
}

// The real list finds both children by their executable's name and never the
// caller; the repair endpoint kills them and lifts the emergency stop.
TEST(RepairBridge, StopsStaleBridgesAndLiftsThePause) {
  TempFolder folder;
  std::string binary = bridgeCopy(folder);
  BridgeProcess first = startBridge(folder.file("data1"), binary);
  BridgeProcess second = startBridge(folder.file("data2"), binary);
  ASSERT_GT(listeningPort(first), 0) << "the first stale bridge did not start";
  ASSERT_GT(listeningPort(second), 0) << "the second stale bridge did not start";

  auto listed = platform::otherBridgeProcesses(first.pid());
  ASSERT_TRUE(listed.has_value()) << listed.error().message;
  EXPECT_EQ(std::count(listed->begin(), listed->end(), first.pid()), 0);
  EXPECT_EQ(std::count(listed->begin(), listed->end(), second.pid()), 1);
  EXPECT_EQ(std::count(listed->begin(), listed->end(), ::getpid()), 0);

  std::vector<int> mine = {first.pid(), second.pid()};
  std::sort(mine.begin(), mine.end());  // the list gives ascending ids
  TestBridge bridge;
  narrowTo(bridge.env(), mine);
    bridge.app().stop.engage();
  auto reply = bridge.post("/control/repair");
  ASSERT_EQ(reply.status, 200) << reply.body;
  Json body = reply.json();
  std::string detail = "pid " + std::to_string(mine[0]) + " stopped; pid " + std::to_string(mine[1]) + " stopped";
  EXPECT_EQ(*body.find("ok"), Json(true));
  EXPECT_EQ(*body.find("currentPid"), Json(static_cast<double>(::getpid())));
  EXPECT_EQ(*body.find("stoppedProcesses"), Json(2.0));
  EXPECT_EQ(*body.find("controlGui"), Json("current"));
  EXPECT_EQ(*body.find("browserAccess"), Json("current"));
  EXPECT_EQ(*body.find("detail"), Json(detail));
  EXPECT_EQ(*body.find("statusUrl"), Json("http://127.0.0.1:" + std::to_string(bridge.port()) + "/"));
  EXPECT_FALSE(bridge.app().stop.engaged());
  for (BridgeProcess* child : {&first, &second}) {
    int status = child->waitStatus();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << child->pid();
  }
  EXPECT_NE(bridge.data().read("bridge-startup.log").find(" repair requested: stopped=2 detail=" + detail + "\n"),
            std::string::npos);

  // Nothing of ours is left.
  reply = bridge.post("/control/repair");
  EXPECT_EQ(*reply.json().find("detail"), Json("no other bridge process found"));
  EXPECT_EQ(*reply.json().find("stoppedProcesses"), Json(0.0));
}

TEST(QuitBridge, AnswersThenTheProcessExitsWithZero) {
  TempFolder folder;
  BridgeProcess child = startBridge(folder.file("data"));
  int port = listeningPort(child);
  ASSERT_GT(port, 0) << "the bridge did not start";
  testing::HttpClient client("127.0.0.1", port);
  auto reply = client.request("POST", "/control/quit");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "{\n  \"closing\": true\n}");
  int status = child.waitStatus();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(folder.read("data/bridge-startup.log").find(" quit requested from local control page\n"),
            std::string::npos);
}

}  // namespace
}  // namespace havrel
