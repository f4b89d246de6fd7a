// tools/call under the page's rules: the permission mode, grants and the
// emergency stop decide; a call that needs consent waits for the console,
// and the tool log names the agent.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>

#include "core/emergency_stop.h"
#include "mcp/mcp_client.h"
#include "mcp/mcp_tool_call.h"
#include "platform/crypto.h"
#include "platform/file_system.h"

namespace havrel {
namespace {

using namespace testing;

// Mints the "editor" token and begins a session in its constructor, so every call made through it
// uses that token and session.
struct Agent {
  explicit Agent(TestBridge& bridge) : bridge(bridge), token(mintAgentToken(bridge, "editor")) {
    session = beginSession(bridge, token);
  }
  // tools/call over a connection of its own, so calls may wait side by side.
  HttpReply call(const std::string& tool, const Json& args) {
    HttpClient client("127.0.0.1", bridge.port());
    return client.request("POST", "/mcp", rpcText(3, "tools/call", JsonMap{{"name", tool}, {"arguments", args}}),
                          agentHeaders(token, session));
  }
  TestBridge& bridge;
  std::string token;
  std::string session;
};

// The text of the first content item, or empty text when content is missing, not an array or
// empty, or when its first item has no string text.
std::string textItem(const Json& result) {
  const Json* content = result.find("content");
  if (!content || !content->isArray() || content->asArray().empty()) return "";
  const Json* text = content->asArray()[0].find("text");
  return text && text->isString() ? text->asString() : "";
}

// A missing or non-bool isError counts as success; only a bool true counts as an error.
bool isError(const Json& result) {
  const Json* flag = result.find("isError");
  return flag && flag->isBool() && flag->asBool();
}

// The request id of the one approval the console lists, once it is there.
std::string awaitParked(TestBridge& bridge) {
  // Polls up to 500 times, 10 ms apart, about five seconds in all. Only the first row is read, so
  // each test parks one call at a time.
  for (int i = 0; i < 500; ++i) {
    Json listed = bridge.get("/console/approvals", consoleHeaders(bridge)).json();
    const Json* approvals = listed.find("approvals");
    if (approvals && approvals->isArray() && !approvals->asArray().empty()) {
      const Json& row = approvals->asArray()[0];
      // Every parked approval must name the agent that asked for it.
      EXPECT_EQ(*row.find("agent"), Json("editor"));
      return row.find("requestId")->asString();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // ASSERT_* cannot be used in a function that returns a value, so the failure is recorded and
  // empty text is returned.
  ADD_FAILURE() << "no approval was parked";
  return "";
}

std::string toolLog(TestBridge& bridge) {
  // Gives empty text when the log cannot be read, so the find checks then fail rather than crash.
  return platform::readWholeFile(bridge.app().settings.logPath).value_or("");
}

// fs.list is low risk, so it runs without a prompt in the bridge's starting mode; the text item is
// the JSON form of structuredContent, and the log line names the agent.
TEST(McpToolCall, ALowRiskCallAnswersWithTextAndStructuredContent) {
  TestBridge bridge;
  bridge.data().write("work/a.txt", "alpha");
  Agent agent(bridge);
  Json result = rpcResult(agent.call("fs.list", JsonMap{{"path", bridge.data().file("work")}}));
  ASSERT_FALSE(isError(result)) << encodeJsonCompact(result);
  const Json* structured = result.find("structuredContent");
  ASSERT_TRUE(structured && structured->isObject());
  // A text item that does not parse turns into a null Json, which cannot equal the object, so
  // non-JSON text fails here.
  EXPECT_EQ(parseJson(textItem(result)).value_or(Json()), *structured);
  EXPECT_NE(textItem(result).find("a.txt"), std::string::npos);
  EXPECT_NE(toolLog(bridge).find("\"agent\":\"editor\""), std::string::npos) << toolLog(bridge);
}

// A failing tool is not a JSON-RPC error: the HTTP status is 200 and the result carries isError
// together with a message.
TEST(McpToolCall, AFailingToolIsAnErrorResult) {
  TestBridge bridge;
  Agent agent(bridge);
  HttpReply reply = agent.call("fs.read", JsonMap{{"path", bridge.data().file("missing.txt")}});
  EXPECT_EQ(reply.status, 200);
  Json result = rpcResult(reply);
  EXPECT_TRUE(isError(result)) << reply.body;
  EXPECT_FALSE(textItem(result).empty());
}

// A failed transaction keeps its whole result: the agent sees which file
// failed its precondition and the state it was left in.
TEST(McpToolCall, AFailedTransactionKeepsItsResult) {
  TestBridge bridge;
  // yolo lets the write run without consent, so the failure comes only from the expectedHash
  // precondition.
  bridge.setMode("yolo");
  bridge.data().write("work/a.txt", "old");
  Agent agent(bridge);
  Json result = rpcResult(agent.call(
      "fs.write_many",
      JsonMap{{"files", JsonArray{JsonMap{{"path", bridge.data().file("work/a.txt")}, {"content", "new"},
                                          {"expectedHash", "0000"}}}}}));
  EXPECT_TRUE(isError(result)) << encodeJsonCompact(result);
  const Json* structured = result.find("structuredContent");
  ASSERT_TRUE(structured && structured->find("state")) << encodeJsonCompact(result);
  EXPECT_EQ(parseJson(textItem(result)).value_or(Json()), *structured);
  // The file keeps its old content, so the failed transaction wrote nothing.
  EXPECT_EQ(bridge.data().read("work/a.txt"), "old");
}

// A screenshot comes with the picture itself, not only its path.
TEST(McpToolCall, AScreenshotAddsItsImage) {
  TestBridge bridge;
  bridge.setMode("yolo");
  // The length 16 has to be given because the literal contains NUL bytes, and the const char*
  // constructor would stop at the first of them.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  bridge.data().write("shot.png", png);
  std::string shot = bridge.data().file("shot.png");
  // runInstead replaces the real tool run with a fixed result that points at the file written
  // above; the image data checked below equals that file base64-encoded, so the bridge reads the
  // picture from that path.
  bridge.app().tools.runInstead = [&](const Tool&, const JsonMap&) -> ToolResult {
    return JsonMap{{"screenshotPath", shot}};
  };
  Agent agent(bridge);
  Json result = rpcResult(agent.call("desktop.screenshot", JsonMap{}));
  ASSERT_FALSE(isError(result)) << encodeJsonCompact(result);
  const JsonArray& content = result.find("content")->asArray();
  // Two items: the text item first, then the image.
  ASSERT_EQ(content.size(), 2u);
  EXPECT_EQ(*content[1].find("type"), Json("image"));
  EXPECT_EQ(*content[1].find("mimeType"), Json("image/png"));
  EXPECT_EQ(*content[1].find("data"), Json(platform::base64Encode(png)));
  EXPECT_EQ(*result.find("structuredContent")->find("screenshotPath"), Json(shot));
}

// In the starting mode fs.mkdir parks for consent, so the call runs on another thread, as it
// blocks until the console answers.
TEST(McpToolCall, ParkedCallWaitsForTheConsole) {
  TestBridge bridge;
  bridge.pair();
  Agent agent(bridge);
  std::string folder = bridge.data().file("approved");
  auto waiting = std::async(std::launch::async, [&] { return agent.call("fs.mkdir", JsonMap{{"path", folder}}); });
  std::string id = awaitParked(bridge);
  // The page cannot answer an agent's call, whatever approvalsAt says.
  HttpReply byPage = bridge.authedPost("/approval/" + id, R"({"approved":true})");
  // The page is paired, yet it still gets 403: only the console's route can answer an agent's
  // call.
  EXPECT_EQ(byPage.status, 403) << byPage.body;
  HttpReply answered = bridge.post("/console/approval/" + id, R"({"approved":true})", consoleHeaders(bridge));
  EXPECT_EQ(answered.status, 200) << answered.body;
  Json result = rpcResult(waiting.get());
  EXPECT_FALSE(isError(result)) << encodeJsonCompact(result);
  // The folder exists only after the approval, so the tool ran once it was approved.
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  std::string log = toolLog(bridge);
  EXPECT_NE(log.find("\"agent\":\"editor\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"approved\":true"), std::string::npos) << log;
}

TEST(McpToolCall, DeniedCallIsAnErrorResultAndLogged) {
  TestBridge bridge;
  Agent agent(bridge);
  std::string folder = bridge.data().file("denied");
  auto waiting = std::async(std::launch::async, [&] { return agent.call("fs.mkdir", JsonMap{{"path", folder}}); });
  std::string id = awaitParked(bridge);
  // A denial answers the console with 403, while the waiting agent gets an error result with
  // kAgentDeniedMessage.
  EXPECT_EQ(bridge.post("/console/approval/" + id, R"({"approved":false})", consoleHeaders(bridge)).status, 403);
  Json result = rpcResult(waiting.get());
  EXPECT_TRUE(isError(result));
  EXPECT_EQ(textItem(result), kAgentDeniedMessage);
  EXPECT_FALSE(std::filesystem::is_directory(folder));
  std::string log = toolLog(bridge);
  EXPECT_NE(log.find("\"approved\":false"), std::string::npos) << log;
  EXPECT_NE(log.find("\"agent\":\"editor\""), std::string::npos) << log;
}

TEST(McpToolCall, UndecidedCallTimesOutAndStaysPending) {
  TestBridge bridge;
  // A 50 ms wait lets the call end on its own, so no async thread is needed here.
  bridge.app().mcp.approvalWait = std::chrono::milliseconds(50);
  Agent agent(bridge);
  Json result = rpcResult(agent.call("fs.mkdir", JsonMap{{"path", bridge.data().file("later")}}));
  EXPECT_TRUE(isError(result));
  EXPECT_EQ(textItem(result), kAgentApprovalTimeoutMessage);
  // The timed-out request stays listed as pending; only the agent's wait ended.
  EXPECT_EQ(bridge.app().approvals.size(), 1u);
}

// The stop ends a wait at once, long before the approval time-out.
TEST(McpToolCall, TheEmergencyStopEndsAWait) {
  TestBridge bridge;
  // Far longer than the bound below: a call that ends within it was ended by
  // the stop, not by its time-out.
  bridge.app().mcp.approvalWait = std::chrono::minutes(10);
  Agent agent(bridge);
  auto waiting =
      std::async(std::launch::async, [&] { return agent.call("fs.mkdir", JsonMap{{"path", bridge.data().file("x")}}); });
  awaitParked(bridge);
  EXPECT_EQ(bridge.post("/console/emergency-stop", "", consoleHeaders(bridge)).status, 200);
  ASSERT_EQ(waiting.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  Json result = rpcResult(waiting.get());
  EXPECT_TRUE(isError(result));
  EXPECT_EQ(textItem(result), kPausedMessage);
  // The stop ends the wait but leaves the approval itself in the list.
  EXPECT_EQ(bridge.app().approvals.size(), 1u);
}

// A switch to yolo drops the pending requests: the waiting agent is told at
// once and the page can read why; nothing ran.
TEST(McpToolCall, ASwitchToYoloWithdrawsAWait) {
  TestBridge bridge;
  bridge.pair();
  bridge.app().mcp.approvalWait = std::chrono::minutes(10);
  Agent agent(bridge);
  std::string folder = bridge.data().file("never");
  auto waiting = std::async(std::launch::async, [&] { return agent.call("fs.mkdir", JsonMap{{"path", folder}}); });
  std::string id = awaitParked(bridge);
  // The page, paired above, makes the switch; its reply counts the one approval it cleared.
  HttpReply switched = bridge.authedPost("/settings/permission-mode", R"({"mode":"yolo"})");
  ASSERT_EQ(switched.status, 200) << switched.body;
  EXPECT_NE(switched.body.find("\"clearedApprovals\": 1"), std::string::npos) << switched.body;
  ASSERT_EQ(waiting.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  Json result = rpcResult(waiting.get());
  EXPECT_TRUE(isError(result));
  EXPECT_EQ(textItem(result), kAgentApprovalWithdrawnMessage);
  // exists rather than is_directory: nothing at all was created at that path.
  EXPECT_FALSE(std::filesystem::exists(folder));
  HttpReply state = bridge.authedGet("/approval/" + id);
  EXPECT_EQ(state.status, 200) << state.body;
  // The withdrawn request stays readable by the page, with state "withdrawn".
  EXPECT_NE(state.body.find("\"state\": \"withdrawn\""), std::string::npos) << state.body;
}

TEST(McpToolCall, ModeGrantsAndTheStopDecideAsForThePage) {
  TestBridge bridge;
  Agent agent(bridge);
  // A grant for the tool lets the call run without a prompt.
  std::string first = bridge.data().file("granted1");
  auto waiting = std::async(std::launch::async, [&] { return agent.call("fs.mkdir", JsonMap{{"path", first}}); });
  std::string id = awaitParked(bridge);
  // remember with scope "tool" and 10 minutes turns this approval into a grant that covers later
  // fs.mkdir calls.
  HttpReply answered = bridge.post("/console/approval/" + id,
                                   R"({"approved":true,"remember":{"scope":"tool","minutes":10}})",
                                   consoleHeaders(bridge));
  ASSERT_EQ(answered.status, 200) << answered.body;
  EXPECT_FALSE(isError(rpcResult(waiting.get())));
  // Called without async: the grant lets it run at once, where without the grant it would park and
  // end in an error result.
  Json granted = rpcResult(agent.call("fs.mkdir", JsonMap{{"path", bridge.data().file("granted2")}}));
  EXPECT_FALSE(isError(granted)) << encodeJsonCompact(granted);
  // The tool log records that a grant let the call through.
  EXPECT_NE(toolLog(bridge).find("\"grant\""), std::string::npos);
  // yolo runs a high-risk tool at once.
  bridge.setMode("yolo");
  std::string file = bridge.data().file("yolo.txt");
  Json written = rpcResult(agent.call("fs.write", JsonMap{{"path", file}, {"content", "x"}}));
  EXPECT_FALSE(isError(written)) << encodeJsonCompact(written);
  // The emergency stop refuses every call.
  bridge.app().stop.engage();
  Json stopped = rpcResult(agent.call("fs.list", JsonMap{{"path", bridge.data().path()}}));
  EXPECT_TRUE(isError(stopped));
  EXPECT_EQ(textItem(stopped), kPausedMessage);
}

}  // namespace
}  // namespace havrel
