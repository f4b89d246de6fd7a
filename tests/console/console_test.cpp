// The approvals console: only the status page of the bridge's own origins
// gets the console key, only requests with the key from those origins reach
// the console routes, and with approvals kept at the machine the page can no
// longer answer its own calls but can learn their outcome.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/front_door.h"
#include "platform/file_system.h"
#include "support/http_client.h"
#include "support/test_bridge.h"

namespace havrel {
namespace {

using testing::Headers;
using testing::HttpReply;
using testing::TestBridge;

// The bridge's own loopback origin, as the status page served from it would send it.
std::string own(TestBridge& bridge) { return "http://127.0.0.1:" + std::to_string(bridge.port()); }

// Headers carrying the console key read directly from the app, as the status page would after
// taking it from its meta tag.
Headers console(TestBridge& bridge) { return {{"X-Havrel-Console", bridge.app().consoleKey}}; }

// Returns "" when the member is missing or not a string, so a failing check is a mismatch rather
// than a crash.
std::string textOf(const Json& body, const std::string& key) {
  const Json* value = body.find(key);
  return value && value->isString() ? value->asString() : "";
}

// Parks fs.mkdir of name in the data folder; its request id.
std::string park(TestBridge& bridge, const std::string& name) {
  // Callers set ask mode first, so the call is parked with 409 and a requestId. The folder appears
  // on disk only if the call is later approved, which tests check with filesystem calls.
  HttpReply parked = bridge.callTool("fs.mkdir", JsonMap{{"path", bridge.data().file(name)}});
  EXPECT_EQ(parked.status, 409) << parked.body;
  return textOf(parked.json(), "requestId");
}

// One console route with a body that would change state if the request were accepted.
struct ConsoleRoute {
  const char* method;
  std::string target;
  const char* body;
};

// Every route under /console. The grant and job ids need not exist, because each refusal is
// expected with 403 before any lookup.
std::vector<ConsoleRoute> consoleRoutes(const std::string& requestId) {
  return {
      {"GET", "/console/approvals", ""},
      {"POST", "/console/approval/" + requestId, R"({"approved": true})"},
      {"POST", "/console/emergency-stop", ""},
      {"POST", "/console/resume", ""},
      {"GET", "/console/grants", ""},
      {"POST", "/console/grants/abcdefghijkl/revoke", ""},
      {"POST", "/console/settings", R"({"approvalsAt": "machine"})"},
      {"GET", "/console/jobs", ""},
      {"POST", "/console/jobs/job-1/stop", ""},
  };
}

TEST(Console, TheKeyReachesOnlyTheStatusPageOfTheBridgesOwnOrigins) {
  // Adds one hosted origin to the trusted list, used below as a trusted origin that still must not
  // get the key.
  TestBridge bridge(testing::Env{{"LOCAL_HAVREL_ALLOWED_ORIGINS", "https://app.example"}});
  const std::string& key = bridge.app().consoleKey;
  // The key must be at least 32 bytes long.
  ASSERT_GE(key.size(), 32u);
  std::string port = std::to_string(bridge.port());
  // No Origin at all and each of the three loopback spellings of the bridge's own port receive the
  // key in the page.
  for (std::string origin : {std::string(), own(bridge), "http://localhost:" + port, "http://[::1]:" + port}) {
    Headers headers;
    if (!origin.empty()) headers.push_back({"Origin", origin});
    HttpReply page = bridge.get("/", headers);
    EXPECT_EQ(page.status, 200);
    // The page that holds the key is never shown inside another page.
    EXPECT_EQ(page.header("X-Frame-Options"), "DENY");
    // Both headers forbid framing, so another page cannot load the status page and read the key.
    EXPECT_EQ(page.header("Content-Security-Policy"), "frame-ancestors 'none'");
    EXPECT_NE(page.body.find("<meta name=\"havrel-console\" content=\"" + key + "\">"), std::string::npos)
        << "from " << origin;
  }
  // Trusted pages, loopback ones on another port among them, get the page
  // without the key.
  for (std::string origin : {"http://127.0.0.1:5173", "http://localhost:3000", "https://havrel.example",
                             "https://app.example"}) {
    HttpReply page = bridge.get("/", {{"Origin", origin}});
    EXPECT_EQ(page.status, 200) << origin;
    EXPECT_EQ(page.body.find(key), std::string::npos) << origin;
    // These pages still get the meta tag, but with empty content.
    EXPECT_NE(page.body.find("<meta name=\"havrel-console\" content=\"\">"), std::string::npos) << origin;
  }
  // The console's sections are built with textContent: tool arguments are
  // the calling page's text and never become markup.
  std::string page = bridge.get("/").body;
  EXPECT_EQ(page.find("innerHTML"), std::string::npos);
  EXPECT_EQ(page.find("insertAdjacentHTML"), std::string::npos);
  EXPECT_NE(page.find("textContent"), std::string::npos);
  // Nor does a paired page find it in any answer it can read.
  bridge.pair();
  for (const char* target : {"/health", "/tools"})
    EXPECT_EQ(bridge.authedGet(target).body.find(key), std::string::npos) << target;
}

TEST(Console, EveryConsoleRouteRefusesOtherOriginsAndWrongKeys) {
  TestBridge bridge(testing::Env{{"LOCAL_HAVREL_ALLOWED_ORIGINS", "https://app.example"}});
  bridge.pair();
  bridge.setMode("ask");
  // One real parked request, so a wrongly accepted approval would actually run the call.
  std::string requestId = park(bridge, "refused");
  std::string key = bridge.app().consoleKey;
  std::string flipped = key;
  // Same length as the key with only the last character changed to 'B' if it was 'A' and to 'A'
  // otherwise, so only the value is wrong.
  flipped.back() = flipped.back() == 'A' ? 'B' : 'A';
  struct Refusal {
    std::string what;
    Headers headers;
  };
  // Each row differs from the accepted request, which is the own origin plus the exact key, in its
  // origin, its key, or both. A pairing token never replaces the key.
  const std::vector<Refusal> refusals = {
      {"trusted loopback page with the key", {{"Origin", "http://127.0.0.1:5173"}, {"X-Havrel-Console", key}}},
      {"trusted hosted page with the key", {{"Origin", "https://havrel.example"}, {"X-Havrel-Console", key}}},
      {"paired page with the key", {{"Origin", "https://app.example"}, {"X-Havrel-Console", key},
                                    {"Authorization", bridge.auth()[0].second}}},
      {"no key", {}},
      {"no key, own origin", {{"Origin", own(bridge)}}},
      {"empty key", {{"X-Havrel-Console", ""}}},
      {"wrong key", {{"X-Havrel-Console", flipped}}},
      {"key prefix", {{"X-Havrel-Console", key.substr(0, key.size() - 1)}}},
      {"paired token instead of key", bridge.auth()},
  };
  // Nine routes times nine refusals: all 81 requests must get 403 with the console-only message.
  for (const ConsoleRoute& r : consoleRoutes(requestId)) {
    for (const Refusal& refusal : refusals) {
      HttpReply reply = bridge.client().request(r.method, r.target, r.body, refusal.headers);
      EXPECT_EQ(reply.status, 403) << r.method << " " << r.target << ": " << refusal.what;
      EXPECT_EQ(reply.error(), kConsoleOnlyMessage) << r.target << ": " << refusal.what;
    }
  }
  // Nothing the refused requests asked for happened.
  EXPECT_FALSE(bridge.app().stop.engaged());
  EXPECT_EQ(bridge.app().approvals.size(), 1u);
  EXPECT_EQ(bridge.app().config.approvalsAt(), ApprovalsAt::Page);
  EXPECT_FALSE(std::filesystem::exists(bridge.data().file("refused")));
  // The status page's own origin with the key gets through.
  Headers ok = console(bridge);
  ok.push_back({"Origin", own(bridge)});
  HttpReply listed = bridge.get("/console/approvals", ok);
  EXPECT_EQ(listed.status, 200) << listed.body;
}

TEST(Console, ListsPendingApprovalsWithLongTextsCut) {
  TestBridge bridge;
  bridge.pair();
  bridge.setMode("ask");
  // 250 bytes of two-byte characters: cut to at most 200 bytes, never inside one.
  std::string longText;
  for (int i = 0; i < 125; ++i) longText += "\xc3\xa9";
  // In ask mode fs.write is parked too, so it shows up in the console's list.
  HttpReply parked =
      bridge.callTool("fs.write", JsonMap{{"path", bridge.data().file("long.txt")}, {"content", longText}});
  ASSERT_EQ(parked.status, 409);
  HttpReply listed = bridge.get("/console/approvals", console(bridge));
  ASSERT_EQ(listed.status, 200) << listed.body;
  Json body = listed.json();
  const Json* approvals = body.find("approvals");
  ASSERT_TRUE(approvals && approvals->isArray() && approvals->asArray().size() == 1) << listed.body;
  const Json& row = approvals->asArray()[0];
  EXPECT_EQ(textOf(row, "requestId"), textOf(parked.json(), "requestId"));
  EXPECT_EQ(textOf(row, "tool"), "fs.write");
  EXPECT_EQ(textOf(row, "riskLevel"), "high");
  EXPECT_FALSE(textOf(row, "createdAt").empty());
  EXPECT_FALSE(textOf(row, "expiresAt").empty());
  // createdAt and expiresAt are compared as strings, so this relies on their text sorting in time
  // order.
  EXPECT_GT(textOf(row, "expiresAt"), textOf(row, "createdAt"));
  const Json* args = row.find("args");
  ASSERT_TRUE(args);
  EXPECT_EQ(args->asMap().size(), 2u) << "the arguments as sent, nothing added";
  EXPECT_EQ(textOf(*args, "path"), bridge.data().file("long.txt"));
  // 200 bytes is exactly 100 two-byte characters, so the cut ends on a character boundary and
  // "..." is appended.
  EXPECT_EQ(textOf(*args, "content"), longText.substr(0, 200) + "...");
}

TEST(Console, WithApprovalsAtTheMachineOnlyTheConsoleAnswers) {
  TestBridge bridge;
  bridge.pair();
  bridge.setMode("ask");
  // A new bridge reports approvals at the page.
  EXPECT_EQ(textOf(bridge.get("/health").json(), "approvalsAt"), "page");
  HttpReply set = bridge.post("/console/settings", R"({"approvalsAt": "machine"})", console(bridge));
  ASSERT_EQ(set.status, 200) << set.body;
  EXPECT_EQ(textOf(bridge.get("/health").json(), "approvalsAt"), "machine");
  // The setting is also written to the config file, not only held in memory.
  EXPECT_NE(platform::readWholeFile(bridge.app().settings.configPath).value_or("").find(
                "\"approvalsAt\": \"machine\""),
            std::string::npos);

  std::string approvedId = park(bridge, "approved");
  // With approvals at the machine, the page's own answer is refused and the parked call does not
  // run.
  HttpReply refused = bridge.authedPost("/approval/" + approvedId, R"({"approved": true})");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.error(), "Approvals are answered at this computer.");
  EXPECT_FALSE(std::filesystem::exists(bridge.data().file("approved")));
  // The page can still read the state of its own call while it waits.
  HttpReply waiting = bridge.authedGet("/approval/" + approvedId);
  EXPECT_EQ(waiting.status, 200);
  EXPECT_EQ(waiting.json(), Json(JsonMap{{"state", "pending"}}));

  HttpReply approved = bridge.post("/console/approval/" + approvedId, R"({"approved": true})", console(bridge));
  EXPECT_EQ(approved.status, 200) << approved.body;
  EXPECT_TRUE(std::filesystem::is_directory(bridge.data().file("approved")));
  // After the console approves, the page reads the outcome, and its result equals the one the
  // console's answer carried.
  HttpReply outcome = bridge.authedGet("/approval/" + approvedId);
  EXPECT_EQ(outcome.status, 200);
  EXPECT_EQ(textOf(outcome.json(), "state"), "approved");
  Json kept = outcome.json();
  Json answered = approved.json();
  ASSERT_TRUE(kept.find("result") && answered.find("result")) << outcome.body;
  EXPECT_EQ(*kept.find("result"), *answered.find("result"));

  std::string deniedId = park(bridge, "denied");
  // A console denial answers 403 with the denial text, the page then reads "denied", and nothing
  // is created.
  HttpReply denied = bridge.post("/console/approval/" + deniedId, R"({"approved": false})", console(bridge));
  EXPECT_EQ(denied.status, 403);
  EXPECT_EQ(denied.error(), "Tool call denied by user.");
  EXPECT_EQ(bridge.authedGet("/approval/" + deniedId).json(), Json(JsonMap{{"state", "denied"}}));
  EXPECT_FALSE(std::filesystem::exists(bridge.data().file("denied")));

  // A second answer finds nothing to answer; an unknown id is unknown.
  EXPECT_EQ(bridge.post("/console/approval/" + deniedId, R"({"approved": true})", console(bridge)).status, 404);
  // An id that was never parked is reported as unknown.
  EXPECT_EQ(bridge.authedGet("/approval/abcdefghijklmnop").status, 404);
}

// Between the approval and the end of the call it started, the request is
// neither waiting nor decided: it still reads as pending, not as unknown.
TEST(Console, AnApprovedCallStillRunningReadsAsPending) {
  TestBridge bridge;
  bridge.pair();
  bridge.setMode("ask");
  std::string id = park(bridge, "running");
  HttpReply duringTheRun;
  // runInstead replaces the tool run, so the status read happens while the approving request is
  // still inside the call.
  bridge.app().tools.runInstead = [&](const Tool&, const JsonMap&) -> ToolResult {
    // A connection of its own: the bridge's is busy with the approval.
    testing::HttpClient client("127.0.0.1", bridge.port());
    duringTheRun = client.request("GET", "/approval/" + id, "", bridge.auth());
    return JsonMap{{"ran", true}};
  };
  ASSERT_EQ(bridge.post("/console/approval/" + id, R"({"approved": true})", console(bridge)).status, 200);
  EXPECT_EQ(duringTheRun.status, 200) << duringTheRun.body;
  EXPECT_EQ(duringTheRun.json(), Json(JsonMap{{"state", "pending"}}));
  // Once the call has returned, the same id reads as approved.
  EXPECT_EQ(textOf(bridge.authedGet("/approval/" + id).json(), "state"), "approved");
}

TEST(Console, OutcomesAreKeptForFiveMinutesAfterTheDecision) {
  TestBridge bridge;
  auto now = std::chrono::steady_clock::now();
  // The clock is frozen and moved forward by hand.
  bridge.env().clock = [&now] { return now; };
  bridge.pair();
  bridge.setMode("ask");
  std::string id = park(bridge, "kept");
  now += std::chrono::seconds(200);  // answered late in its own 300 s
  ASSERT_EQ(bridge.post("/console/approval/" + id, R"({"approved": false})", console(bridge)).status, 403);
  // 299 s after the decision the outcome is still kept.
  now += std::chrono::seconds(299);
  EXPECT_EQ(bridge.authedGet("/approval/" + id).json(), Json(JsonMap{{"state", "denied"}}));
  // At 301 s after the decision, or 501 s after parking, it is gone, so the 300 s run from the
  // decision.
  now += std::chrono::seconds(2);
  EXPECT_EQ(bridge.authedGet("/approval/" + id).status, 404);
}

TEST(Console, RefusesBadSettingsAndBadRememberKeepingTheRequest) {
  TestBridge bridge;
  bridge.pair();
  bridge.setMode("ask");
  // An unknown value, a wrong type, a missing member, a non-object and wrong letter case are all
  // refused with 400.
  for (const char* body : {R"({"approvalsAt": "desk"})", R"({"approvalsAt": true})", R"({})", R"([1])",
                           R"({"approvalsAt": "Machine"})"}) {
    HttpReply reply = bridge.post("/console/settings", body, console(bridge));
    EXPECT_EQ(reply.status, 400) << body;
  }
  EXPECT_EQ(bridge.app().config.approvalsAt(), ApprovalsAt::Page);

  std::string id = park(bridge, "remembered");
  // Each malformed remember is refused by both the console and the page route. The forms include a
  // non-object, missing minutes, minutes of 0, 1441 or 1.5, an unknown scope, and folder or
  // command scopes with bad or missing details.
  for (const char* remember : {R"("tool")", R"({"scope": "tool"})", R"({"scope": "tool", "minutes": 0})",
                               R"({"scope": "tool", "minutes": 1441})", R"({"scope": "tool", "minutes": 1.5})",
                               R"({"scope": "everything", "minutes": 5})",
                               R"({"scope": "command", "minutes": 5, "prefix": "mkdir"})",
                               R"({"scope": "folder", "minutes": 5, "folder": "/nowhere/else"})",
                               R"({"scope": "folder", "minutes": 5})"}) {
    std::string body = std::string(R"({"approved": true, "remember": )") + remember + "}";
    EXPECT_EQ(bridge.post("/console/approval/" + id, body, console(bridge)).status, 400) << remember;
    EXPECT_EQ(bridge.authedPost("/approval/" + id, body).status, 400) << remember;
  }
  // After all refusals the request is still pending, nothing ran, and no grant was stored.
  EXPECT_EQ(bridge.authedGet("/approval/" + id).json(), Json(JsonMap{{"state", "pending"}}));
  EXPECT_FALSE(std::filesystem::exists(bridge.data().file("remembered")));
  EXPECT_TRUE(bridge.app().grants.list().empty());
}

TEST(Console, StopAndResumeAreTheEmergencyStop) {
  TestBridge bridge;
  bridge.pair();
  HttpReply stopped = bridge.post("/console/emergency-stop", "", console(bridge));
  EXPECT_EQ(stopped.status, 200);
  EXPECT_EQ(stopped.json(), Json(JsonMap{{"status", "paused"}}));
  EXPECT_TRUE(bridge.app().stop.engaged());
  // While stopped, even a read-only fs.stat is turned away with 409.
  EXPECT_EQ(bridge.callTool("fs.stat", JsonMap{{"path", bridge.data().path()}}).status, 409);
  HttpReply resumed = bridge.post("/console/resume", "", console(bridge));
  EXPECT_EQ(resumed.json(), Json(JsonMap{{"status", "running"}}));
  EXPECT_FALSE(bridge.app().stop.engaged());
  // After resume the same call succeeds with 200.
  EXPECT_EQ(bridge.callTool("fs.stat", JsonMap{{"path", bridge.data().path()}}).status, 200);
}

}  // namespace
}  // namespace havrel

namespace havrel {
namespace {

TEST(Console, ListsRunningCommandsAndStopsThem) {
  TestBridge bridge;
#ifdef _WIN32
  // Each platform uses a command lasting about 60 s, so it is still running when listed and
  // stopped.
  const std::string command = "ping -n 60 127.0.0.1 >nul";
#else
  const std::string command = "sleep 60";
#endif
  // The job is started directly through the app rather than over HTTP, so only the console routes
  // are under test.
  ToolResult started = bridge.app().jobs.start(JsonMap{{"command", command}, {"shell", "cmd"}});
  ASSERT_TRUE(started) << started.error().text();
  std::string jobId = textOf(Json(*started), "jobId");

  HttpReply listed = bridge.get("/console/jobs", console(bridge));
  ASSERT_EQ(listed.status, 200) << listed.body;
  Json listedBody = listed.json();
  const Json* jobs = listedBody.find("jobs");
  ASSERT_TRUE(jobs && jobs->isArray() && jobs->asArray().size() == 1) << listed.body;
  EXPECT_EQ(textOf(jobs->asArray()[0], "jobId"), jobId);
  EXPECT_EQ(textOf(jobs->asArray()[0], "command"), command);
  EXPECT_EQ(*jobs->asArray()[0].find("running"), Json(true));

  HttpReply stopped = bridge.post("/console/jobs/" + jobId + "/stop", "", console(bridge));
  ASSERT_EQ(stopped.status, 200) << stopped.body;
  Json stoppedBody = stopped.json();
  EXPECT_EQ(*stoppedBody.find("stopped"), Json(true));
  // A stopped job stays in the list, now with running set to false.
  HttpReply after = bridge.get("/console/jobs", console(bridge));
  Json afterBody = after.json();
  EXPECT_EQ(*afterBody.find("jobs")->asArray()[0].find("running"), Json(false)) << after.body;
  // An unknown job id is refused with 404.
  EXPECT_EQ(bridge.post("/console/jobs/job-999/stop", "", console(bridge)).status, 404);
}

}  // namespace
}  // namespace havrel
