// At most the approval queue's capacity of calls wait for an answer at once:
// the next park is refused with 429 and parks nothing, while every waiting
// call still works.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "chat/event_stream_reader.h"
#include "support/test_bridge.h"

namespace havrel {
namespace {

using testing::dataOf;
using testing::HttpReply;
using testing::readEventStream;
using testing::TestBridge;
using testing::typesOf;

const Json kTooMany = JsonMap{{"error", "Too many pending approvals."}};

// Asks for fs.write of name in the data folder; the reply of the direct call.
HttpReply askToWrite(TestBridge& bridge, const std::string& name) {
  return bridge.callTool("fs.write", JsonMap{{"path", bridge.data().file(name)}, {"content", name}});
}

std::string requestIdOf(const HttpReply& reply) {
  Json body = reply.json();
  const Json* id = body.find("requestId");
  return id && id->isString() ? id->asString() : "";
}

size_t pending(TestBridge& bridge) { return bridge.app().approvals.size(); }

TEST(ApprovalLimit, TheHundredAndFirstParkIsRefusedAndTheFirstHundredStillWork) {
  TestBridge bridge;
  bridge.pair();
  bridge.setMode("ask");
  ASSERT_EQ(bridge.app().approvals.capacity(), 100u);
  std::vector<std::string> ids;
  for (int i = 0; i < 100; ++i) {
    auto parked = askToWrite(bridge, "parked-" + std::to_string(i) + ".txt");
    ASSERT_EQ(parked.status, 409) << parked.body;
    ids.push_back(requestIdOf(parked));
    ASSERT_EQ(ids.back().size(), 16u);
  }

  auto refused = askToWrite(bridge, "refused.txt");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.json(), kTooMany);
  EXPECT_EQ(pending(bridge), 100u);

  // Chat reports the refusal inside its session, as it does any refusal.
  std::string write = encodeJsonCompact(JsonMap{{"path", bridge.data().file("from-chat.txt")}, {"content", "x"}});
  auto chat = bridge.authedPost("/chat", encodeJsonCompact(JsonMap{{"message", "/tool fs.write " + write}}));
  ASSERT_EQ(chat.status, 200) << chat.body;
  auto stream = readEventStream(bridge.authedGet("/chat/" + chat.json().find("id")->asString() + "/events").body);
  ASSERT_EQ(typesOf(stream), (std::vector<std::string>{"message", "tool_call", "error", "done"}));
  EXPECT_EQ(dataOf(stream.events[1], "decision"), Json("ask"));
  EXPECT_EQ(dataOf(stream.events[2], "error"), Json("Too many pending approvals."));
  EXPECT_EQ(pending(bridge), 100u);

  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(i);
    auto approved = bridge.authedPost("/approval/" + ids[i], R"({"approved":true})");
    EXPECT_EQ(approved.status, 200) << approved.body;
    std::string name = "parked-" + std::to_string(i) + ".txt";
    EXPECT_EQ(bridge.data().read(name), name);
  }
  EXPECT_FALSE(std::filesystem::exists(bridge.data().file("refused.txt")));
  EXPECT_FALSE(std::filesystem::exists(bridge.data().file("from-chat.txt")));

  // Answered requests make room again.
  EXPECT_EQ(askToWrite(bridge, "later.txt").status, 409);
  EXPECT_EQ(pending(bridge), 1u);
}

TEST(ApprovalLimit, RequestsPastTheirTimeDoNotHoldAPlace) {
  TestBridge bridge;
  bridge.pair();
  bridge.setMode("ask");
  bridge.app().approvals.setCapacity(2);
  SteadyTime start = std::chrono::steady_clock::now();
  std::atomic<int> secondsLater{0};
  bridge.env().clock = [&] { return start + std::chrono::seconds(secondsLater.load()); };

  std::string first = requestIdOf(askToWrite(bridge, "a.txt"));
  secondsLater = 100;
  std::string second = requestIdOf(askToWrite(bridge, "b.txt"));
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(askToWrite(bridge, "c.txt").status, 429);

  // Denying one frees its place.
  EXPECT_EQ(bridge.authedPost("/approval/" + second, R"({"approved":false})").status, 403);
  std::string third = requestIdOf(askToWrite(bridge, "c.txt"));
  ASSERT_FALSE(third.empty());
  EXPECT_EQ(askToWrite(bridge, "d.txt").status, 429);

  // Once the first is older than 300 seconds, parking purges it and fits.
  secondsLater = 301;
  auto fourth = askToWrite(bridge, "d.txt");
  EXPECT_EQ(fourth.status, 409) << fourth.body;
  EXPECT_FALSE(bridge.app().approvals.find(first).has_value());
  EXPECT_TRUE(bridge.app().approvals.find(third).has_value());
  EXPECT_TRUE(bridge.app().approvals.find(requestIdOf(fourth)).has_value());
}

}  // namespace
}  // namespace havrel
