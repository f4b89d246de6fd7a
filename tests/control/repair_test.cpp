#include "control/repair.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_bridge.h"

// Stopping real bridge processes and the exit code of a quit are in
// repair_posix_test.cpp (they start the binary with POSIX calls); the
// Windows executable's are in the black-box run of tests/windows.

namespace havrel {
namespace {

using namespace std::chrono_literals;
using testing::TestBridge;

TEST(StopOtherBridgeProcesses, DetailTexts) {
  struct Case {
    Result<std::vector<int>> listed;
    std::vector<int> refused;
    int stopped;
    std::string detail;
  } cases[] = {
      {std::vector<int>{}, {}, 0, "no other bridge process found"},
      {fail("tasklist failed: exit status 1"), {}, 0, "tasklist failed: exit status 1"},
      {fail("tasklist parse failed: record on line 2: wrong number of fields"), {}, 0,
       "tasklist parse failed: record on line 2: wrong number of fields"},
      {std::vector<int>{31, 7, 12}, {7}, 2,
       "pid 31 stopped; pid 7 kill failed: operation not permitted; pid 12 stopped"},
  };
  for (const auto& c : cases) {
    std::vector<int> killed;
    auto report = stopOtherBridgeProcesses({[&] { return c.listed; },
                                            [&](int pid) -> Status {
                                              if (std::count(c.refused.begin(), c.refused.end(), pid))
                                                return fail("operation not permitted");
                                              killed.push_back(pid);
                                              return {};
                                            }});
    EXPECT_EQ(report.stopped, c.stopped) << c.detail;
    EXPECT_EQ(report.detail, c.detail);
    EXPECT_EQ(static_cast<int>(killed.size()), c.stopped);
  }
}

TEST(QuitBridge, InProcessExitGoesThroughTheReplaceableExit) {
  TestBridge bridge;
  auto exited = std::make_shared<std::promise<int>>();
  bridge.app().exitProcess = [exited](int code) { exited->set_value(code); };
  auto reply = bridge.post("/control/quit");
  EXPECT_EQ(*reply.json().find("closing"), Json(true));
  auto code = exited->get_future();
  ASSERT_EQ(code.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(code.get(), 0);
}

}  // namespace
}  // namespace havrel
