#include "tools/tool_calls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

#include "core/args.h"
#include "support/test_bridge.h"
#include "workspace/change/file_transaction_error.h"

namespace havrel {
namespace {

using testing::TestBridge;

// 5000 bytes in all, ending in digits, so the logged copy shows the cut while the answer keeps
// everything.
const std::string kBigContent = std::string(4990, 'a') + "0123456789";

// Counts runs of fs.write and browser.open, showing whether and how often a call actually ran.
std::atomic<int> writesRun{0};

// Stands in for the real tools, so the dispatcher's answers and log lines can
// be shown for success, plain failure and both kinds of transaction failure.
ToolResult standIn(const std::string& name, const JsonMap& args) {
  if (name == "fs.read") return JsonMap{{"path", arg(args, "path")}, {"content", kBigContent}, {"lines", 1}};
  if (name == "fs.write" || name == "browser.open") {
    ++writesRun;
    return JsonMap{{"path", arg(args, "path")}, {"bytesWritten", 5}};
  }
  if (name == "shell.run") return fail("command failed: exit status 3");
  if (name == "fs.write_many")
    return fail(wrapError("write many: ", fileTransactionError({{"state", "recovery_required"}, {"transactionId", "t1"}})));
  if (name == "fs.patch_many")
    return fail(fileTransactionError({{"state", "precondition_failed"}, {"error", "hash mismatch: a.txt"}}));
  return fail("no stand-in for " + name);
}

class DirectCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every tool run is diverted to standIn with the parsed arguments, so no real file or process
    // is touched.
    bridge.app().tools.runInstead = [](const Tool& tool, const JsonMap& args) { return standIn(tool.name, args); };
    writesRun = 0;
    bridge.pair();
  }

  std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    std::istringstream in(bridge.data().read("tool-log.jsonl"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  Json lastLogEntry() {
    auto lines = logLines();
    return lines.empty() ? Json() : *parseJson(lines.back());
  }
  // Expects the 409 park and returns its request id, or "" when the answer carries none.
  std::string park(const std::string& tool, const std::string& body = R"({"path":"notes.txt","content":"hello"})") {
    auto reply = bridge.authedPost("/tool/" + tool, body);
    EXPECT_EQ(reply.status, 409) << reply.body;
    Json answer = reply.json();
    const Json* id = answer.find("requestId");
    return id && id->isString() ? id->asString() : "";
  }
  // Pauses the runner; tool calls and approvals then answer 409 until repair.
  void pause() { ASSERT_EQ(bridge.authedPost("/emergency-stop").status, 200); }
  // Ends the pause by releasing the stop on the bridge object, not over HTTP.
  void repair() { bridge.app().stop.release(); }

  TestBridge bridge;
};

TEST_F(DirectCalls, ExecutedCallAnswersInFullAndLogsAShortenedCompactLine) {
  bridge.setMode("ask");
  auto reply = bridge.callTool("fs.read", JsonMap{{"path", "big.txt"}, {"startLine", 2.0}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  Json body = reply.json();
  EXPECT_EQ(*body.find("tool"), Json("fs.read"));
  EXPECT_EQ(*body.find("result")->find("content"), Json(kBigContent));

  auto lines = logLines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string& line = lines[0];
  Json entry = *parseJson(line);
  // Compact, keys sorted: re-encoding the parsed line gives the same bytes.
  EXPECT_EQ(encodeJsonCompact(entry), line);
  // Keys are sorted and a direct call logs approved false; the startLine sent as 2.0 appears as 2.
  EXPECT_TRUE(line.starts_with(R"({"approved":false,"args":{"path":"big.txt","startLine":2},"direct":true,"durationMs":)"))
      << line;
  // The log keeps the first 1000 of the 5000 bytes plus "...", though the reply carried all of
  // them.
  EXPECT_EQ(*entry.find("result")->find("content"), Json(kBigContent.substr(0, 1000) + "..."));
  EXPECT_EQ(*entry.find("result")->find("lines"), Json(1.0));
  EXPECT_EQ(*entry.find("permissionMode"), Json("ask"));
  EXPECT_EQ(*entry.find("tool"), Json("fs.read"));
  EXPECT_TRUE(entry.find("durationMs")->isNumber());
  EXPECT_GE(entry.find("ts")->asString().size(), 20u);
  // Only answered approvals log a requestId.
  EXPECT_EQ(entry.find("requestId"), nullptr);
}

TEST_F(DirectCalls, RefusalsAndFailuresAnswerWithoutLogging) {
  bridge.setMode("yolo");
  struct Case {
    std::string tool;
    std::string body;
    int status;
    std::string expected;  // the whole answer, compact
  } cases[] = {
      {"nope", "{not json", 404, R"({"error":"Unknown tool: nope"})"},
      {"FS.READ", "{}", 404, R"({"error":"Unknown tool: FS.READ"})"},
      {"fs.read", "{not json", 400, R"({"error":"Invalid JSON"})"},
      {"fs.read", "[1,2]", 400, R"({"error":"Invalid JSON"})"},
      {"shell.run", R"({"command":"false"})", 500, R"({"error":"command failed: exit status 3"})"},
      {"fs.write_many", "{}", 500, R"({"state":"recovery_required","transactionId":"t1"})"},
      {"fs.patch_many", "{}", 409, R"({"error":"hash mismatch: a.txt","state":"precondition_failed"})"},
  };
  for (const auto& c : cases) {
    auto reply = bridge.authedPost("/tool/" + c.tool, c.body);
    EXPECT_EQ(reply.status, c.status) << c.tool << " " << c.body;
    EXPECT_EQ(encodeJsonCompact(reply.json()), c.expected) << c.tool << " " << c.body;
  }
  EXPECT_TRUE(logLines().empty());

  pause();
  auto paused = bridge.callTool("fs.read", JsonMap{});
  EXPECT_EQ(paused.status, 409);
  EXPECT_EQ(paused.error(), "Runner is paused by emergency stop. Restart the process to resume.");
  // The paused call is refused without a log line.
  EXPECT_TRUE(logLines().empty());
}

TEST_F(DirectCalls, ArgumentsReachTheToolAsSent) {
  bridge.setMode("yolo");
  struct Case {
    std::string body;
    std::string args;  // as logged, compact
  } cases[] = {
      {"", "{}"},
      {"  ", "{}"},
      {"null", "{}"},
      {R"({"path":[1,{"a":null}],"maxBytes":"12","flag":"true","n":-0.5,"o":{}})",
       R"({"flag":"true","maxBytes":"12","n":-0.5,"o":{},"path":[1,{"a":null}]})"},
  };
  for (const auto& c : cases) {
    auto reply = bridge.authedPost("/tool/fs.write", c.body);
    EXPECT_EQ(reply.status, 200) << "'" << c.body << "'";
    EXPECT_EQ(encodeJsonCompact(*lastLogEntry().find("args")), c.args) << "'" << c.body << "'";
  }
}

TEST_F(DirectCalls, ApprovedCallRunsOnceAndLogsApproved) {
  bridge.setMode("ask");
  auto parked = bridge.authedPost("/tool/fs.write", R"({"path":"notes.txt","content":"hello"})");
  ASSERT_EQ(parked.status, 409);
  Json body = parked.json();
  std::string id = body.find("requestId")->asString();
  EXPECT_EQ(id.size(), 16u);
  EXPECT_EQ(encodeJsonCompact(body),
            R"({"approvalRequired":true,"args":{"content":"hello","path":"notes.txt"},)"
            R"("error":"fs.write requires approval in ask mode.","requestId":")" +
                id + R"(","riskLevel":"high","tool":"fs.write"})");
  // Parking runs nothing and logs nothing; the entry is written once the request is answered.
  EXPECT_EQ(writesRun, 0);
  EXPECT_TRUE(logLines().empty());

  auto approved = bridge.authedPost("/approval/" + id, R"({"approved":true})");
  ASSERT_EQ(approved.status, 200) << approved.body;
  EXPECT_EQ(*approved.json().find("tool"), Json("fs.write"));
  EXPECT_EQ(writesRun, 1);
  Json entry = lastLogEntry();
  EXPECT_EQ(*entry.find("approved"), Json(true));
  EXPECT_EQ(*entry.find("args")->find("path"), Json("notes.txt"));

  // An answered id is removed, so a second answer gets 404 and the write does not run again.
  auto again = bridge.authedPost("/approval/" + id, R"({"approved":true})");
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(again.error(), "Approval request not found or expired.");
  EXPECT_EQ(writesRun, 1);
}

TEST_F(DirectCalls, AutoModeAsksForHighRiskWithTheSameMessage) {
  bridge.setMode("auto");
  auto reply = bridge.authedPost("/tool/fs.write", "{}");
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(reply.error(), "fs.write requires approval in ask mode.");
  // In auto mode browser.open runs straight away.
  EXPECT_EQ(bridge.authedPost("/tool/browser.open", "{}").status, 200);
}

TEST_F(DirectCalls, AnythingButBooleanTrueDenies) {
  bridge.setMode("ask");
  // The string "true", the number 1, a missing field and an empty body each deny.
  for (const std::string answer : {R"({"approved":"true"})", R"({"approved":1})", "{}", ""}) {
    std::string id = park("fs.write");
    auto reply = bridge.authedPost("/approval/" + id, answer);
    EXPECT_EQ(reply.status, 403) << answer;
    EXPECT_EQ(encodeJsonCompact(reply.json()), R"({"error":"Tool call denied by user.","tool":"fs.write"})");
    Json entry = lastLogEntry();
    EXPECT_EQ(encodeJsonCompact(*entry.find("args")), R"({"content":"hello","path":"notes.txt"})");
    EXPECT_EQ(*entry.find("approved"), Json(false));
    EXPECT_EQ(*entry.find("requestId"), Json(id));
    EXPECT_EQ(*entry.find("tool"), Json("fs.write"));
    // A denial logs the id and arguments but has no result and no direct flag.
    EXPECT_EQ(entry.find("result"), nullptr);
    EXPECT_EQ(entry.find("direct"), nullptr);
    EXPECT_EQ(bridge.authedPost("/approval/" + id, R"({"approved":true})").status, 404) << answer;
  }
  EXPECT_EQ(writesRun, 0);
}

TEST_F(DirectCalls, ExpiredApprovalAnswers410ThenIsGone) {
  bridge.setMode("ask");
  SteadyTime start = std::chrono::steady_clock::now();
  std::atomic<int> secondsLater{0};
  // The server thread reads the clock while the test moves it, hence the atomic.
  bridge.env().clock = [&] { return start + std::chrono::seconds(secondsLater.load()); };

  std::string late = park("fs.write");
  std::string onTime = park("fs.write");
  // At exactly 300 seconds a request is still on time; at 301 it has expired.
  secondsLater = 300;
  EXPECT_EQ(bridge.authedPost("/approval/" + onTime, R"({"approved":true})").status, 200);
  secondsLater = 301;
  auto expired = bridge.authedPost("/approval/" + late, R"({"approved":true})");
  // The first answer after expiry gets 410 and removes the request, so the next one gets 404.
  EXPECT_EQ(expired.status, 410);
  EXPECT_EQ(expired.error(), "Approval request expired.");
  EXPECT_EQ(bridge.authedPost("/approval/" + late, R"({"approved":true})").status, 404);
  EXPECT_EQ(writesRun, 1);

  // Parking a new request purges the ones past their time.
  std::string stale = park("fs.write");
  // stale was parked at 301 seconds, so at 602 it is 301 seconds old and parking fresh purges it.
  secondsLater = 602;
  std::string fresh = park("fs.write");
  EXPECT_FALSE(bridge.app().approvals.find(stale).has_value());
  EXPECT_TRUE(bridge.app().approvals.find(fresh).has_value());
}

TEST_F(DirectCalls, AnswersRefusedBeforeLookupLeaveTheRequestPending) {
  bridge.setMode("ask");
  std::string id = park("fs.write");
  // Broken JSON is refused before lookup, so the request stays parked.
  EXPECT_EQ(bridge.authedPost("/approval/" + id, "{broken").status, 400);
  pause();
  auto paused = bridge.authedPost("/approval/" + id, R"({"approved":true})");
  EXPECT_EQ(paused.status, 409);
  EXPECT_EQ(paused.error(), "Runner is paused by emergency stop. Restart the process to resume.");
  EXPECT_EQ(writesRun, 0);
  repair();
  // After repair, the same id still approves and the write runs once.
  EXPECT_EQ(bridge.authedPost("/approval/" + id, R"({"approved":true})").status, 200);
  EXPECT_EQ(writesRun, 1);
}

TEST_F(DirectCalls, ApprovalIdsAreLookedUpAsText) {
  bridge.setMode("ask");
  std::string id = park("fs.write");
  for (const std::string& target : {"/approval/" + id.substr(0, 8) + "%2F" + id.substr(8), "/approval/" + id + "/x",
                                   "/approval/%25" + id, "/approval/" + id.substr(1)}) {
    auto reply = bridge.authedPost(target, R"({"approved":true})");
    EXPECT_EQ(reply.status, 404) << target;
    EXPECT_EQ(reply.error(), "Approval request not found or expired.") << target;
  }
  EXPECT_EQ(bridge.authedPost("/approval/" + id, R"({"approved":true})").status, 200);
}

TEST_F(DirectCalls, UnwritableLogNeverChangesTheAnswer) {
  bridge.setMode("yolo");
  bridge.app().settings.logPath = bridge.data().path();  // a folder cannot be appended to
  auto reply = bridge.callTool("fs.write", JsonMap{{"path", "a.txt"}});
  // A failed log write is ignored, and the call still answers 200.
  EXPECT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(writesRun, 1);
}

TEST(Dispatch, UnknownNamesAreRefusedBeforeAnyRun) {
  TestBridge bridge;
  bridge.pair();
  bridge.setMode("yolo");
  // "fs.read%20" arrives decoded as "fs.read " with a trailing space, which names no tool.
  for (const std::string name : {"fs.format", "FS.READ", "fs.read%20", ""}) {
    auto reply = bridge.callTool(name, JsonMap{});
    EXPECT_EQ(reply.status, 404) << name;
    EXPECT_EQ(reply.error(), "Unknown tool: " + (name == "fs.read%20" ? std::string("fs.read ") : name)) << name;
  }
}

TEST(FileTransactionError, TextAndResultSurviveWrapping) {
  struct Case {
    JsonMap result;
    std::string text;
  } cases[] = {
      {{{"error", "hash mismatch"}, {"state", "rolled_back"}}, "hash mismatch"},
      {{{"error", ""}, {"state", "rolled_back"}}, "file transaction rolled_back"},
      {{{"error", 5}, {"state", "recovery_required"}}, "file transaction recovery_required"},
      {{}, "file transaction failed"},
  };
  for (const auto& c : cases) {
    // The text is the result's error when it is a non-empty string; otherwise it is "file
    // transaction <state>", or "file transaction failed" when there is no state.
    Error error = fileTransactionError(c.result);
    EXPECT_EQ(error.text(), c.text);
    Error wrapped = wrapError("outer: ", wrapError("inner: ", error));
    // The result map is found through two layers of wrapping; a plain error has none.
    const JsonMap* found = transactionResultOf(wrapped);
    ASSERT_NE(found, nullptr) << c.text;
    EXPECT_EQ(Json(*found), Json(c.result));
  }
  EXPECT_EQ(transactionResultOf(makeError("plain")), nullptr);
}

}  // namespace
}  // namespace havrel
