/*
 * Tests the repair and quit routes of an in-process TestBridge whose process list, kill and exit
 * are replaced through its TestEnvironment hooks. The hooks are set before any request is sent, so
 * the routes call them instead of the platform. The tests check three things: the detail text
 * stopOtherBridgeProcesses builds from the listed ids and each kill's outcome, that quit reaches
 * the exit hook with code 0, and that only the status page's own origins or a request without an
 * Origin header may call either route.
 */
#include "control/repair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "support/test_bridge.h"

// Stopping real bridge processes and the exit code of a quit are in
// repair_posix_test.cpp (they start the binary with POSIX calls); the
// Windows executable's are in the black-box run of tests/windows.

namespace havrel {
namespace {

using namespace std::chrono_literals;
using testing::TestBridge;

// A failed listing passes its message through unchanged as the detail, with zero stopped.
// Otherwise each listed id gets "pid N stopped" or "pid N kill failed: " plus the error, joined
// with "; " in listed order. For example, 31, 7, 12 with 7 refused gives 2 stopped.
TEST(StopOtherBridgeProcesses, DetailTexts) {
  struct Case {
    Result<std::vector<int>> listed;
    std::vector<int> refused;
    int stopped;
    std::string detail;
  } cases[] = {
      {std::vector<int>{}, {}, 0, "no other bridge process found"},
      {fail("tasklist failed: exit status 1"), {}, 0, "tasklist failed: exit status 1"},
      {fail("tasklist parse failed: record on line 2: wrong number of fields"),
       {},
       0,
       "tasklist parse failed: record on line 2: wrong number of fields"},
      {std::vector<int>{31, 7, 12},
       {7},
       2,
       "pid 31 stopped; pid 7 kill failed: operation not permitted; pid 12 stopped"},
  };
  for (const auto& c : cases) {
    std::vector<int> killed;
    testing::TestEnvironment env;
    // Both hooks capture the case and killed by reference. They are used only within this
    // iteration.
    env.listBridges = [&] { return c.listed; };
    env.stop = [&](int pid) -> Status {
      if (std::count(c.refused.begin(), c.refused.end(), pid)) return fail("operation not permitted");
      killed.push_back(pid);
      return {};
    };
    auto report = stopOtherBridgeProcesses(env);
    EXPECT_EQ(report.stopped, c.stopped) << c.detail;
    EXPECT_EQ(report.detail, c.detail);
    // The kill count matches the stopped count, so a refused kill is not counted, and no kill
    // happens when the listing fails.
    EXPECT_EQ(static_cast<int>(killed.size()), c.stopped);
  }
}

TEST(QuitBridge, InProcessExitGoesThroughTheReplaceableExit) {
  TestBridge bridge;
  // The promise is held through a shared_ptr, so the copy of the exit hook keeps it alive. The
  // exit is awaited for up to ten seconds after the reply, which allows it to run after the answer
  // is sent.
  auto exited = std::make_shared<std::promise<int>>();
  bridge.env().exit = [exited](int code) { exited->set_value(code); };
  auto reply = bridge.post("/control/quit");
  EXPECT_EQ(*reply.json().find("closing"), Json(true));
  auto code = exited->get_future();
  ASSERT_EQ(code.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(code.get(), 0);
}

// The stop is engaged again before each origin's requests, so a repair that slipped through would
// show up as a lifted stop. The origins include a dev server, the loopback address on another
// port, and "null".
TEST(ControlRoutes, OnlyTheStatusPageOrTheControlWindowMayCall) {
  TestBridge bridge;
  auto exited = std::make_shared<std::promise<int>>();
  bridge.env().exit = [exited](int code) { exited->set_value(code); };
  const std::string port = std::to_string(bridge.port());
  const std::string refusal = "Control requests come from the status page or the control window only.";
  // Trusted origins too: only the bridge's own page may stop bridges.
  for (std::string origin :
       {"https://havrel.example", "http://localhost:5173", "http://127.0.0.1:1", "null", "http://evil.example"}) {
        bridge.app().stop.engage();
    auto repair = bridge.post("/control/repair", "", {{"Origin", origin}});
    EXPECT_EQ(repair.status, 403) << origin;
    EXPECT_EQ(repair.error(), refusal);
    auto quit = bridge.post("/control/quit", "", {{"Origin", origin}});
    EXPECT_EQ(quit.status, 403) << origin;
    EXPECT_EQ(quit.error(), refusal);
    EXPECT_TRUE(bridge.app().stop.engaged()) << "a refused repair lifted the stop for " << origin;
  }
  // Neither route did anything: both write a startup-log line first.
  auto log = platform::readFileIfPresent(platform::joinPath(bridge.data().path(), "bridge-startup.log"));
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(log->value_or("").find("requested"), std::string::npos) << log->value_or("");

  // The status page's own origins and the control window (no Origin) are served.
  for (std::string origin :
       {"http://127.0.0.1:" + port, "http://localhost:" + port, "http://[::1]:" + port, std::string()}) {
    testing::Headers headers;
    if (!origin.empty()) headers.push_back({"Origin", origin});
    auto repair = bridge.post("/control/repair", "", headers);
    EXPECT_EQ(repair.status, 200) << origin;
    EXPECT_FALSE(bridge.app().stop.engaged()) << origin;
  }
  // The quit goes last because it calls the exit hook. The wait checks that the hook was reached.
  EXPECT_EQ(bridge.post("/control/quit", "", {{"Origin", "http://localhost:" + port}}).status, 200);
  auto code = exited->get_future();
  ASSERT_EQ(code.wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace havrel
