// Kept chat sessions stay within their count and byte caps, the least
// recently stored or replayed going first; a dropped session then answers
// exactly as one never kept.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chat/event_stream_reader.h"
#include "chat/session_store.h"
#include "support/test_bridge.h"

namespace havrel {
namespace {

using testing::readEventStream;
using testing::ReceivedStream;
using testing::TestBridge;
using testing::typesOf;

std::string newSession(TestBridge& bridge, const std::string& message = "hello") {
  auto reply = bridge.authedPost("/chat", encodeJsonCompact(JsonMap{{"message", message}}));
  EXPECT_EQ(reply.status, 200) << reply.body;
  Json answer = reply.json();
  const Json* id = answer.find("id");
  return id && id->isString() ? id->asString() : "";
}

std::string replayBody(TestBridge& bridge, const std::string& id) {
  auto reply = bridge.authedGet("/chat/" + id + "/events");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Type"), "text/event-stream; charset=utf-8");
  return reply.body;
}

// What a page sees of a stream: each event's name and data, without the
// time stamps, which differ between two replies made at different moments.
std::vector<std::pair<std::string, Json>> seen(const std::string& body) {
  ReceivedStream stream = readEventStream(body);
  EXPECT_FALSE(stream.unterminated);
  std::vector<std::pair<std::string, Json>> out;
  for (const auto& event : stream.events) {
    const Json* data = event.json.find("data");
    out.emplace_back(event.name, data ? *data : Json());
  }
  return out;
}

bool isKept(TestBridge& bridge, const std::string& id) { return bridge.app().sessions.contains(id); }

// A dropped session answers exactly as an id that was never handed out.
void expectAnsweredAsUnknown(TestBridge& bridge, const std::string& id) {
  EXPECT_FALSE(isKept(bridge, id));
  auto dropped = seen(replayBody(bridge, id));
  EXPECT_EQ(dropped, seen(replayBody(bridge, "never-handed-out")));
  EXPECT_EQ(dropped, (std::vector<std::pair<std::string, Json>>{{"error", JsonMap{{"error", "Session not found"}}},
                                                                {"done", JsonMap{{"ok", false}}}}));
}

void expectWhole(TestBridge& bridge, const std::string& id) {
  EXPECT_TRUE(isKept(bridge, id));
  auto events = seen(replayBody(bridge, id));
  ASSERT_FALSE(events.empty()) << id;
  EXPECT_EQ(events.back(), (std::pair<std::string, Json>{"done", JsonMap{{"ok", true}}})) << id;
}

TEST(SessionLimits, CountCapDropsTheLeastRecentlyUsedSession) {
  TestBridge bridge;
  bridge.pair();
  ASSERT_EQ(bridge.app().sessions.maxCount(), 100u);
  bridge.app().sessions.setCaps(3, bridge.app().sessions.maxBytes());
  std::string a = newSession(bridge);
  std::string b = newSession(bridge);
  std::string c = newSession(bridge);
  replayBody(bridge, a);  // a is now used more recently than b and c
  std::string d = newSession(bridge);
  expectAnsweredAsUnknown(bridge, b);
  for (const auto& id : {a, c, d}) expectWhole(bridge, id);  // replayed in this order: a is now the oldest use

  std::string e = newSession(bridge);
  expectAnsweredAsUnknown(bridge, a);
  for (const auto& id : {c, d, e}) expectWhole(bridge, id);
  EXPECT_EQ(bridge.app().sessions.size(), 3u);
}

TEST(SessionLimits, ByteCapDropsSessionsUntilTheKeptStreamsFit) {
  TestBridge bridge;
  bridge.pair();
  ASSERT_EQ(bridge.app().sessions.maxBytes(), size_t{64} << 20);
  // Every help-text session has the same size: room for two and a half.
  std::string first = newSession(bridge);
  size_t one = replayBody(bridge, first).size();
  bridge.app().sessions.setCaps(bridge.app().sessions.maxCount(), 2 * one + one / 2);

  std::string second = newSession(bridge);
  EXPECT_EQ(bridge.app().sessions.bytes(), 2 * one);
  std::string third = newSession(bridge);
  expectAnsweredAsUnknown(bridge, first);
  expectWhole(bridge, second);
  expectWhole(bridge, third);
  EXPECT_EQ(bridge.app().sessions.size(), 2u);
  EXPECT_EQ(bridge.app().sessions.bytes(), 2 * one);

  // A session larger than the whole cap pushes every other one out and is
  // itself kept, so the id just handed out can be replayed.
  std::string path = bridge.data().write("ten-kib.txt", std::string(10 * 1024, 'k'));
  std::string big = newSession(bridge, "/tool fs.read " + encodeJsonCompact(JsonMap{{"path", path}}));
  expectAnsweredAsUnknown(bridge, second);
  expectAnsweredAsUnknown(bridge, third);
  std::string bigBody = replayBody(bridge, big);
  EXPECT_GT(bigBody.size(), bridge.app().sessions.maxBytes());
  EXPECT_EQ(typesOf(readEventStream(bigBody)),
            (std::vector<std::string>{"message", "tool_call", "tool_result", "message", "done"}));
  EXPECT_EQ(bridge.app().sessions.size(), 1u);
  EXPECT_EQ(bridge.app().sessions.bytes(), bigBody.size());
}

TEST(SessionStore, AnIdAlreadyKeptIsRefusedAndTheStreamLeftToTheCaller) {
  ChatSessionStore sessions;
  std::string first = "first stream";
  ASSERT_TRUE(sessions.keep("id", std::move(first)));
  std::string second = "second";
  EXPECT_FALSE(sessions.keep("id", std::move(second)));
  EXPECT_EQ(second, "second");  // not moved from: the caller draws another id
  EXPECT_EQ(sessions.replay("id"), std::optional<std::string>("first stream"));
  EXPECT_EQ(sessions.bytes(), 12u);
  EXPECT_EQ(sessions.replay("other"), std::nullopt);
}

}  // namespace
}  // namespace havrel
