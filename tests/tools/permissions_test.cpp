/*
 * Checks permissionDecision for every registered tool under each mode, and the answers of the
 * mode-switch route, including its alias names and refusals. Two further tests cover pending
 * approvals: a switch to yolo drops them while a switch to auto keeps them, and a switch whose
 * save to disk fails still takes effect in memory. Every test runs against a TestBridge; the route
 * tests pair it first so authedPost is accepted.
 */
#include "tools/permissions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/tokens.h"
#include "support/test_bridge.h"
#include "tools/registry.h"

namespace havrel {
namespace {

using testing::TestBridge;

// One row per tool, with one letter per mode. Read-only tools allow in every mode. fs.mkdir and
// the browser and desktop tools ask only in "ask". Writers, shells and input ask in both "ask" and
// "auto". Yolo allows every tool. A name that is not registered is denied in every mode, and names
// match with case, so "FS.READ" is denied.
TEST(Permissions, DecisionForEveryToolInEveryMode) {
  // Expected decisions in "ask", "auto", "yolo": a = allow, ? = ask.
  struct Case {
    const char* name;
    const char* decisions;
  } cases[] = {
      {"shell.run", "??a"},          {"shell.start", "??a"},   {"shell.read", "aaa"},
      {"shell.write", "??a"},        {"shell.stop", "aaa"},    {"shell.jobs", "aaa"},
      {"fs.list", "aaa"},       {"fs.tree", "aaa"},
      {"fs.stat", "aaa"},            {"fs.read", "aaa"},       {"fs.read_many", "aaa"},
      {"fs.write", "??a"},           {"fs.write_many", "??a"}, {"fs.edit", "??a"},
      {"fs.patch", "??a"},           {"fs.patch_many", "??a"}, {"fs.delete", "??a"},
      {"fs.move", "??a"},            {"fs.undo", "??a"},       {"fs.diff", "aaa"},
      {"fs.diff_many", "aaa"},       {"fs.mkdir", "?aa"},      {"fs.search", "aaa"},
      {"fs.outline", "aaa"},         {"project.detect", "aaa"}, {"git.status", "aaa"},
      {"git.diff", "aaa"},           {"browser.open", "?aa"},  {"browser.screenshot", "?aa"},
      {"desktop.screenshot", "?aa"}, {"desktop.ocr", "?aa"},   {"input.mouse", "??a"},
      {"input.keyboard", "??a"},
  };
  // The table must have as many rows as the registry has tools, so a new tool without a row fails
  // here.
  ASSERT_EQ(std::size(cases), toolRegistry().size());
  TestBridge bridge;
  auto decide = [&](const char* name) {
    // For an unknown name findTool gives null, and the decision for it is expected to be "deny".
    return std::string(decisionName(permissionDecision(bridge.app().config.mode(), findTool(name))));
  };
  const char* modes[] = {"ask", "auto", "yolo"};
  for (int m = 0; m < 3; ++m) {
    bridge.setMode(modes[m]);
    for (const auto& c : cases) {
      // 'a' expects "allow"; any other letter expects "ask".
      std::string expected = c.decisions[m] == 'a' ? "allow" : "ask";
      EXPECT_EQ(decide(c.name), expected) << c.name << " in " << modes[m];
    }
    EXPECT_EQ(decide("fs.format"), "deny") << modes[m];
    EXPECT_EQ(decide("FS.READ"), "deny") << modes[m];
  }
  // A stored mode that names nothing counts as "ask".
  bridge.setMode("sometimes");
  // An unknown stored mode reads back as "ask", and decisions follow that.
  EXPECT_EQ(permissionModeName(bridge.app().config.mode()), "ask");
  EXPECT_EQ(decide("fs.mkdir"), "ask");
}

// Spelled-out aliases, in any case, map onto the three modes. A mode that is not text, names
// nothing, or is missing gets 400 with the list of accepted names. A body that does not parse, or
// is not an object, gets 400 with "Invalid JSON". Without pairing, the route answers 401.
TEST(Permissions, ModeSwitchAnswers) {
  TestBridge bridge;
  bridge.pair();
  const std::string refused = "mode must be ask, auto, yolo, full-access, danger-full-access, unrestricted, or 完全访问";
  struct Case {
    std::string body;
    int status;
    std::string modeOrError;
  } cases[] = {
      {R"({"mode":"Full Access"})", 200, "yolo"},
      {R"({"mode":"DANGER_FULL_ACCESS"})", 200, "yolo"},
      {R"({"mode":"完全访问模式"})", 200, "yolo"},
      {R"({"mode":"AUTOMATIC"})", 200, "auto"},
      {R"({"mode":"CONFIRM"})", 200, "ask"},
      {R"({"mode":true})", 400, refused},
      {R"({"mode":"sometimes"})", 400, refused},
      {R"({})", 400, refused},
      {R"({"mode":)", 400, "Invalid JSON"},
      {R"(["auto"])", 400, "Invalid JSON"},
  };
  for (const auto& c : cases) {
    // Each case starts from "auto", so a refused body can be seen to leave the mode unchanged.
    bridge.setMode("auto");
    auto reply = bridge.authedPost("/settings/permission-mode", c.body);
    EXPECT_EQ(reply.status, c.status) << c.body;
    Json body = reply.json();
    if (c.status == 200) {
      EXPECT_EQ(*body.find("permissionMode"), Json(c.modeOrError)) << c.body;
      // Numbers come back as doubles. Nothing is parked here, so the count of cleared approvals is
      // zero.
      EXPECT_EQ(*body.find("clearedApprovals"), Json(0.0)) << c.body;
      // The accepted mode is also written to config.json on disk.
      EXPECT_NE(bridge.data().read("config.json").find("\"permissionMode\": \"" + c.modeOrError + "\""),
                std::string::npos);
    } else {
      EXPECT_EQ(reply.error(), c.modeOrError) << c.body;
      EXPECT_EQ(permissionModeName(bridge.app().config.mode()), "auto") << c.body;
    }
  }
  EXPECT_EQ(bridge.post("/settings/permission-mode", R"({"mode":"yolo"})").status, 401);
}

// Three fs.write calls are parked with empty arguments. Switching to "auto" keeps them. Switching
// to "yolo" drops all three and reports the count. Answering one of the dropped ids then gets 404.
TEST(Permissions, YoloDropsPendingApprovalsOtherModesKeepThem) {
  TestBridge bridge;
  bridge.pair();
  std::vector<std::string> ids;
  // value() throws if parking was refused, which stops the test at its setup.
  for (int i = 0; i < 3; ++i) ids.push_back(bridge.app().approvals.park(*findTool("fs.write"), {}).value());

  auto toAuto = bridge.authedPost("/settings/permission-mode", R"({"mode":"auto"})");
  EXPECT_EQ(*toAuto.json().find("clearedApprovals"), Json(0.0));
  EXPECT_EQ(bridge.app().approvals.size(), 3u);

  auto toYolo = bridge.authedPost("/settings/permission-mode", R"({"mode":"yolo"})");
  ASSERT_EQ(toYolo.status, 200);
  EXPECT_EQ(*toYolo.json().find("clearedApprovals"), Json(3.0));
  auto answer = bridge.authedPost("/approval/" + ids[0], R"({"approved":true})");
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.error(), "Approval request not found or expired.");
}

// The switch to yolo is already applied in memory, and the parked approval already dropped, even
// though writing the configuration fails with 500.
TEST(Permissions, FailedSaveKeepsTheSwitchInMemory) {
  TestBridge bridge;
  bridge.pair();
  ASSERT_TRUE(bridge.app().approvals.park(*findTool("fs.write"), {}));
  // A folder in the configuration's place cannot be written as a file.
  std::filesystem::remove(bridge.app().settings.configPath);
  // A folder now stands at the configuration path, so the save cannot write the file.
  std::filesystem::create_directory(bridge.app().settings.configPath);
  auto reply = bridge.authedPost("/settings/permission-mode", R"({"mode":"yolo"})");
  EXPECT_EQ(reply.status, 500);
  EXPECT_FALSE(reply.error().empty());
  EXPECT_EQ(permissionModeName(bridge.app().config.mode()), "yolo");
  EXPECT_TRUE(bridge.app().approvals.size() == 0);
}

}  // namespace
}  // namespace havrel
