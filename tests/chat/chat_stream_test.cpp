/*
 * Tests the bridge's chat route end to end. Each test pairs a TestBridge, posts a message to /chat
 * and reads that session's event stream back from /chat/ID/events. It then compares the sequence
 * of event types and chosen data fields. The cases cover help replies, allowed, denied and parked
 * tool calls, the emergency stop, malformed bodies, replay of a finished session and the SSE
 * framing helpers. chatAndRead is the shared path, and it also checks every event's wire shape.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "chat/event_stream_reader.h"
#include "chat/intent.h"
#include "chat/session_events.h"
#include "support/test_bridge.h"

namespace havrel {
namespace {

using testing::dataOf;
using testing::readEventStream;
using testing::ReceivedStream;
using testing::TestBridge;
using testing::typesOf;

// Posts a message and reads its session back as a browser would.
ReceivedStream chatAndRead(TestBridge& bridge, const Json& body) {
  auto reply = bridge.authedPost("/chat", encodeJsonCompact(body));
  EXPECT_EQ(reply.status, 200) << reply.body;
  Json answer = reply.json();
  const Json* id = answer.find("id");
  // Without an id there is no stream to read. The empty ReceivedStream it returns makes the
  // caller's type comparison fail instead of indexing into nothing.
  if (!id || !id->isString()) {
    ADD_FAILURE() << "no id: " << reply.body;
    return {};
  }
  EXPECT_EQ(id->asString().size(), 12u);
  auto stream = bridge.authedGet("/chat/" + id->asString() + "/events");
  EXPECT_EQ(stream.status, 200);
  ReceivedStream received = readEventStream(stream.body);
  // unterminated marks a stream cut off mid-event. A finished session must end cleanly.
  EXPECT_FALSE(received.unterminated) << stream.body;
  for (const auto& e : received.events) {
    // The whole event rides on the data line, keys in declared order.
    EXPECT_TRUE(e.data.starts_with("{\"type\":\"" + e.name + "\",\"data\":{")) << e.data;
    EXPECT_TRUE(e.json.isMap() && e.json.find("ts") && e.json.find("ts")->isString()) << e.data;
  }
  return received;
}

TEST(ChatStream, MessagesBecomeEventSequences) {
  TestBridge bridge;
  bridge.pair();
  using Check = std::function<void(TestBridge&, const ReceivedStream&)>;
  // Builds a check that one data field of the event at index equals expected. The ASSERT only
  // leaves the lambda, so a stream that is too short fails that check without reading past its
  // end.
  auto eventData = [](size_t index, std::string key, Json expected) -> Check {
    return [=](TestBridge&, const ReceivedStream& s) {
      ASSERT_GT(s.events.size(), index);
      EXPECT_EQ(dataOf(s.events[index], key), expected) << s.events[index].data;
    };
  };
  // paused says whether the emergency stop is engaged before the message is sent. types is the
  // whole expected sequence of event names, and checks index into it by position.
  struct Case {
    std::string message;
    bool paused;
    std::vector<std::string> types;
    std::vector<Check> checks;
  } cases[] = {
      {"hello", false, {"message", "message", "done"}, {eventData(1, "content", helpText()), eventData(2, "ok", true)}},
      {"/TOOL fs.read", false, {"message", "message", "done"}, {eventData(1, "content", helpText())}},
      {"/tool no.such {}", false, {"message", "tool_call", "error", "done"},
       {eventData(1, "decision", "deny"), eventData(2, "error", "Tool is not allowed: no.such")}},
      {"/tool fs.read", false, {"message", "tool_call", "error", "done"},
       {eventData(1, "decision", "allow"), eventData(1, "args", JsonMap{}),
        [](TestBridge&, const ReceivedStream& s) { EXPECT_FALSE(dataOf(s.events[2], "error").asString().empty()); }}},
      {"/tool fs.read null", false, {"message", "tool_call", "error", "done"}, {eventData(1, "args", nullptr)}},
      {"/tool fs.read\t[1, 2]", false, {"message", "tool_call", "error", "done"}, {eventData(1, "args", JsonMap{})}},
      {"/tool shell.run {\"command\": \"echo hi\"}", false,
       {"message", "tool_call", "approval_required", "message", "done"},
       {eventData(1, "decision", "ask"), eventData(2, "approvalRequired", true), eventData(2, "riskLevel", "high"),
        eventData(2, "tool", "shell.run"), eventData(2, "args", JsonMap{{"command", "echo hi"}}),
        eventData(3, "content", "这个工具请求需要审批。切换为完全访问后，新的高风险请求会直接执行，旧审批会自动清空。"),
        [](TestBridge& b, const ReceivedStream& s) {
          // The approval_required event names the parked request. Looking it up in the app's
          // approvals store shows the call was parked, with its tool and arguments, rather than
          // run.
          std::string id = dataOf(s.events[2], "requestId").asString();
          EXPECT_EQ(id.size(), 16u);
          auto parked = b.app().approvals.find(id);
          ASSERT_TRUE(parked.has_value());
          EXPECT_EQ(parked->tool->name, "shell.run");
          EXPECT_EQ(Json(parked->args), Json(JsonMap{{"command", "echo hi"}}));
        }}},
      {"Open: https://Example.com/Path", false, {"message", "tool_call", "approval_required", "message", "done"},
       {eventData(1, "tool", "browser.open"), eventData(2, "args", JsonMap{{"url", "https://Example.com/Path"}})}},
      {"open:", false, {"message", "tool_call", "approval_required", "message", "done"},
       {eventData(2, "args", JsonMap{{"url", ""}})}},
      {"请截图", true, {"message", "tool_call", "error", "done"},
       {eventData(1, "tool", "desktop.screenshot"),
        eventData(2, "error", "Runner is paused by emergency stop. Restart the process to resume."),
        [](TestBridge& b, const ReceivedStream&) {
          // A paused runner rejects the screenshot call before any approval is parked.
          EXPECT_TRUE(b.app().approvals.size() == 0);
        }}},
      {"/tool fs.read {}", true, {"message", "tool_call", "error", "done"},
       {eventData(2, "error", "Runner is paused by emergency stop. Restart the process to resume.")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    {
      // The stop and the approvals store belong to the one bridge shared by all cases. Each case
      // resets both, or a paused case or a parked request would carry into the next.
      c.paused ? bridge.app().stop.engage() : bridge.app().stop.release();
      bridge.app().approvals.clear();
    }
    ReceivedStream stream = chatAndRead(bridge, JsonMap{{"message", c.message}});
    EXPECT_EQ(typesOf(stream), c.types);
    // When the types differ, the checks would read the wrong events by position, so they are
    // skipped for this case.
    if (typesOf(stream) != c.types) continue;
    EXPECT_EQ(dataOf(stream.events[0], "role"), Json("assistant"));
    for (const auto& check : c.checks) check(bridge, stream);
  }
  // Chat runs leave no line in the tool log.
  EXPECT_FALSE(std::filesystem::exists(bridge.data().file("tool-log.jsonl")));
}

TEST(ChatStream, ApprovalParkedFromChatIsAnsweredThroughTheApprovalRoute) {
  TestBridge bridge;
  bridge.pair();
  std::string target = bridge.data().file("never-written.txt");
  ReceivedStream stream = chatAndRead(
      bridge, JsonMap{{"message", "/tool fs.write " + encodeJsonCompact(JsonMap{{"path", target}, {"content", "x"}})}});
  ASSERT_EQ(typesOf(stream), (std::vector<std::string>{"message", "tool_call", "approval_required", "message", "done"}));
  std::string requestId = dataOf(stream.events[2], "requestId").asString();
  // The string "true" is not the boolean true, and it is taken as a denial: 403 with the denial
  // text. The request is used up, so the later real approval finds nothing (404), and the file is
  // never written.
  auto denied = bridge.authedPost("/approval/" + requestId, "{\"approved\": \"true\"}");
  EXPECT_EQ(denied.status, 403);
  EXPECT_EQ(denied.json(), Json(JsonMap{{"error", "Tool call denied by user."}, {"tool", "fs.write"}}));
  EXPECT_EQ(bridge.authedPost("/approval/" + requestId, "{\"approved\": true}").status, 404);
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(ChatStream, ToolRunKeepsTheWholeResultAndLogsNothing) {
  TestBridge bridge;
  bridge.pair();
  std::string path = bridge.data().write("a.txt", "old\n");
  // At 5000 bytes the result outgrows the 4000-byte summary cut. The tool_result event must hold
  // it whole while the closing message is shortened.
  std::string next(5000, 'n');
  ReceivedStream stream = chatAndRead(
      bridge, JsonMap{{"message", "/tool fs.diff " + encodeJsonCompact(JsonMap{{"path", path}, {"content", next}})}});
  ASSERT_EQ(typesOf(stream), (std::vector<std::string>{"message", "tool_call", "tool_result", "message", "done"}));
  EXPECT_EQ(dataOf(stream.events[1], "decision"), Json("allow"));
  EXPECT_EQ(dataOf(stream.events[2], "tool"), Json("fs.diff"));
  const Json& result = dataOf(stream.events[2], "result");
  ASSERT_TRUE(result.find("diff") && result.find("diff")->isString()) << stream.events[2].data.substr(0, 200);
  EXPECT_NE(result.find("diff")->asString().find(next), std::string::npos);  // not shortened
  // The summary is the indented result cut at 4000 bytes.
  std::string summary = dataOf(stream.events[3], "content").asString();
  std::string head = "fs.diff 完成。\n";
  EXPECT_TRUE(summary.starts_with(head + "{\n  \"changed\": true,")) << summary.substr(0, 100);
  // The expected size is head, then exactly 4000 bytes of indented result, then the four bytes of
  // "\n...".
  EXPECT_EQ(summary.size(), head.size() + 4000 + 4);
  EXPECT_TRUE(summary.ends_with("\n..."));
  // fs.diff only previews: the file keeps its old bytes.
  EXPECT_EQ(bridge.data().read("a.txt"), "old\n");
  EXPECT_FALSE(std::filesystem::exists(bridge.data().file("tool-log.jsonl")));
}

TEST(ChatStream, BadRequestsAnswer400AndOddMessagesStillWork) {
  TestBridge bridge;
  bridge.pair();
  // nearLimit leaves 200 bytes of the body cap for the JSON around it and is expected to pass.
  // huge alone fills the cap, so with its wrapper it answers Request too large.
  std::string nearLimit = "/tool fs.read {\"path\": \"" + std::string(kMaxBodyBytes - 200, 'p') + "\"}";
  std::string huge = "{\"message\": \"" + std::string(kMaxBodyBytes, 'm') + "\"}";
  // A body that is not a JSON object answers Invalid JSON. An object whose message is missing,
  // null, an array, an object or a blank string answers message is required, and the key is
  // matched case-sensitively. Numbers, booleans and invalid UTF-8 are accepted as messages.
  struct Case {
    std::string body;
    int status;
    std::string error;  // expected "error" of a 400
  } cases[] = {
      {"", 400, "message is required"},
      {"null", 400, "message is required"},
      {"{}", 400, "message is required"},
      {"{\"message\": null}", 400, "message is required"},
      {"{\"message\": []}", 400, "message is required"},
      {"{\"message\": [\"hello\"]}", 400, "message is required"},
      {"{\"message\": {\"text\": \"hello\"}}", 400, "message is required"},
      {"{\"message\": \" \\t\\n \"}", 400, "message is required"},
      {"{\"message\": \"\"}", 400, "message is required"},
      {"{\"Message\": \"hello\"}", 400, "message is required"},
      {"[]", 400, "Invalid JSON"},
      {"\"hello\"", 400, "Invalid JSON"},
      {"42", 400, "Invalid JSON"},
      {"{\"message\": \"hi\"", 400, "Invalid JSON"},
      {huge, 400, "Request too large"},
      {"{\"message\": 42}", 200, ""},
      {"{\"message\": -0.5}", 200, ""},
      {"{\"message\": true}", 200, ""},
      {"{\"message\": false}", 200, ""},
      {"{\"message\": \"/tool \"}", 200, ""},
      {"{\"message\": \"/tool fs.read {\\\"path\\\": [null, {\\\"a\\\": 1e300}]\"}", 200, ""},
      {encodeJsonCompact(JsonMap{{"message", nearLimit}}), 200, ""},
      {"{\"message\": \"\xff\xfe screenshot\"}", 200, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 80));
    auto reply = bridge.authedPost("/chat", c.body);
    EXPECT_EQ(reply.status, c.status) << reply.body.substr(0, 200);
    if (c.status == 400) {
      EXPECT_EQ(reply.json(), Json(JsonMap{{"error", c.error}})) << reply.body.substr(0, 200);
      continue;
    }
    Json answer = reply.json();
    const Json* id = answer.find("id");
    ASSERT_TRUE(id && id->isString());
    ReceivedStream stream = readEventStream(bridge.authedGet("/chat/" + id->asString() + "/events").body);
    // Every accepted body, whatever its message, yields three to five events, starting with
    // message and ending with a done whose ok is true.
    ASSERT_GE(stream.events.size(), 3u);
    EXPECT_LE(stream.events.size(), 5u);
    EXPECT_EQ(stream.events.front().name, "message");
    EXPECT_EQ(stream.events.back().name, "done");
    EXPECT_EQ(dataOf(stream.events.back(), "ok"), Json(true));
  }
}

TEST(ChatStream, ReplayIsIdenticalAndMissingSessionsAreReportedInStream) {
  TestBridge bridge;
  std::string token = bridge.pair();
  // No tool is named nope, so the session finishes at once and its stream can be fetched twice.
  auto reply = bridge.authedPost("/chat", "{\"message\": \"/tool nope\"}");
  std::string id = reply.json().find("id")->asString();
  auto first = bridge.authedGet("/chat/" + id + "/events");
  // The token is also accepted in the query string. Both reads return the same bytes, so a
  // finished session replays unchanged.
  auto second = bridge.get("/chat/" + id + "/events?token=" + token);
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(first.body, second.body);
  EXPECT_EQ(first.header("Content-Type"), "text/event-stream; charset=utf-8");
  EXPECT_EQ(first.header("Cache-Control"), "no-cache, no-transform");
  EXPECT_EQ(first.header("X-Content-Type-Options"), "nosniff");
  // Without the token in either place, the stream is refused.
  EXPECT_EQ(bridge.get("/chat/" + id + "/events").status, 401);

  // An unknown id, a path with no id and an id with an extra character all answer 200. Each gives
  // a terminated stream of error then done with ok false, so the failure arrives in the stream,
  // not as an HTTP status.
  for (std::string target : std::vector<std::string>{"/chat/unknown-id/events", "/chat/events", "/chat/" + id + "x/events"}) {
    SCOPED_TRACE(target);
    auto missing = bridge.authedGet(target);
    EXPECT_EQ(missing.status, 200);
    EXPECT_EQ(missing.header("Cache-Control"), "no-cache, no-transform");
    ReceivedStream stream = readEventStream(missing.body);
    EXPECT_FALSE(stream.unterminated);
    ASSERT_EQ(typesOf(stream), (std::vector<std::string>{"error", "done"}));
    EXPECT_EQ(dataOf(stream.events[0], "error"), Json("Session not found"));
    EXPECT_EQ(dataOf(stream.events[1], "ok"), Json(false));
  }
}

TEST(WriteSSE, Framing) {
  struct Case {
    std::string name;
    Json payload;
    std::string expected;
  } cases[] = {
      {"done", JsonMap{{"ok", true}}, "event: done\ndata: {\"ok\":true}\n\n"},
      {"message", JsonMap{{"z", "a\nb\r\n"}, {"a", "<&>"}},
       "event: message\ndata: {\"a\":\"\\u003c\\u0026\\u003e\",\"z\":\"a\\nb\\r\\n\"}\n\n"},
      {"error", Json(std::numeric_limits<double>::infinity()), "event: error\ndata: \n\n"},
  };
  for (const auto& c : cases) {
    std::string body = "kept|";
    appendSSE(body, c.name, c.payload);
    EXPECT_EQ(body, "kept|" + c.expected);
  }
  Event event{"tool_call", JsonMap{{"tool", "x"}}, "2024-01-02T03:04:05Z"};
  // eventJson orders the keys type, data, ts, the same order chatAndRead checks on the wire.
  EXPECT_EQ(encodeJsonCompact(eventJson(event)), "{\"type\":\"tool_call\",\"data\":{\"tool\":\"x\"},\"ts\":\"2024-01-02T03:04:05Z\"}");
}

}  // namespace
}  // namespace havrel
