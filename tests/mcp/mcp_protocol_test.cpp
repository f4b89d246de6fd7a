// The JSON-RPC and Streamable HTTP rules of /mcp: version negotiation,
// sessions, and the answer to each kind of message a client may get wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcp/mcp_client.h"
#include "mcp/mcp_endpoint.h"
#include "mcp/mcp_sessions.h"
#include "tools/registry.h"

namespace havrel {
namespace {

using namespace testing;

// Each initialize begins a session of its own; the test expects a requested version the server
// supports to be echoed back, and any other value to fall back to one default.
TEST(McpProtocol, InitializeAgreesOnAVersionAndBeginsASession) {
  struct Case {
    Json requested;
    const char* agreed;
  };
  // Only the first two rows are echoed; an older version, a future one, a missing value and a
  // number all get the first row's version.
  const Case cases[] = {
      {"2025-06-18", "2025-06-18"}, {"2025-03-26", "2025-03-26"}, {"2024-11-05", "2025-06-18"},
      {"2099-01-01", "2025-06-18"}, {Json(), "2025-06-18"},       {Json(3), "2025-06-18"},
  };
  TestBridge bridge;
  std::string token = mintAgentToken(bridge, "editor");
  std::vector<std::string> sessions;
  for (const Case& c : cases) {
    // No Mcp-Session-Id is sent: initialize is the request that creates one.
    HttpReply reply = bridge.post("/mcp", rpcText(7, "initialize", JsonMap{{"protocolVersion", c.requested}}),
                                  agentHeaders(token));
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.header("Content-Type"), "application/json; charset=utf-8");
    Json body = reply.json();
    EXPECT_EQ(*body.find("jsonrpc"), Json("2.0"));
    // The reply's id is compared with the double 7.0, which is the form the parsed reply holds the
    // integer 7 sent in.
    EXPECT_EQ(*body.find("id"), Json(7.0));
    Json result = rpcResult(reply);
    EXPECT_EQ(*result.find("protocolVersion"), Json(c.agreed)) << reply.body;
    EXPECT_EQ(*result.find("serverInfo")->find("name"), Json("havrel-bridge"));
    EXPECT_EQ(*result.find("serverInfo")->find("version"), Json(kVersion));
    // Tools is the only capability advertised, and listChanged is false.
    EXPECT_EQ(*result.find("capabilities"), Json(JsonMap{{"tools", JsonMap{{"listChanged", false}}}}));
    sessions.push_back(reply.header("Mcp-Session-Id"));
    EXPECT_GE(sessions.back().size(), 32u);
  }
  // std::unique returns end() only when no two neighbours in the sorted list are equal, so all six
  // session ids must differ.
  std::sort(sessions.begin(), sessions.end());
  EXPECT_EQ(std::unique(sessions.begin(), sessions.end()), sessions.end());
}

// Each row: what the client sends and what it must get back. Rows with a
// code expect a JSON-RPC error body with it.
TEST(McpProtocol, EdgeCases) {
  // Valid sends the id from beginSession, Missing sends no Mcp-Session-Id header, and Unknown
  // sends an id that was never issued.
  enum class Session { Valid, Missing, Unknown };
  struct Case {
    const char* what;
    std::string method;
    std::string body;
    Session session;
    std::string origin;
    int status;
    int code;             // JSON-RPC error code, 0: none
    const char* error;    // the plain {"error"} text, or nullptr
  };
  // A ping padded with 1048576 'x' characters, so the body as a whole is just over 1 MiB; that row
  // expects a plain error text, not a JSON-RPC body.
  std::string big = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"pad":")" + std::string(1048576, 'x') + "\"}}";
  // The codes are JSON-RPC's standard ones: -32700 for a parse error, -32600 for an invalid
  // request, -32601 for an unknown method and -32602 for invalid params; -32000 is in the range
  // left to servers and is used here for session faults. Faults in method, params or tool come
  // with HTTP 200, faults in framing come with 400, and notifications and client responses get
  // 202.
  const std::vector<Case> cases = {
      {"ping", "POST", rpcText(1, "ping"), Session::Valid, "", 200, 0, nullptr},
      {"unknown method", "POST", rpcText(1, "resources/list"), Session::Valid, "", 200, -32601, nullptr},
      {"missing session id", "POST", rpcText(1, "tools/list"), Session::Missing, "", 400, -32000, nullptr},
      {"unknown session id", "POST", rpcText(1, "tools/list"), Session::Unknown, "", 404, -32000, nullptr},
      {"batch", "POST", "[" + rpcText(1, "ping") + "," + rpcText(2, "ping") + "]", Session::Valid, "", 400, -32600,
       nullptr},
      {"empty batch", "POST", "[]", Session::Valid, "", 400, -32600, nullptr},
      {"notification", "POST", R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})",
       Session::Valid, "", 202, 0, nullptr},
      {"client response", "POST", R"({"jsonrpc":"2.0","id":5,"result":{}})", Session::Valid, "", 202, 0, nullptr},
      {"invalid JSON", "POST", R"({"jsonrpc":"2.0",)", Session::Valid, "", 400, -32700, nullptr},
      {"empty body", "POST", "", Session::Valid, "", 400, -32700, nullptr},
      {"not an object", "POST", "\"ping\"", Session::Valid, "", 400, -32600, nullptr},
      {"no jsonrpc member", "POST", R"({"id":1,"method":"ping"})", Session::Valid, "", 400, -32600, nullptr},
      {"neither request nor response", "POST", R"({"jsonrpc":"2.0","id":1})", Session::Valid, "", 400, -32600,
       nullptr},
      {"id of another kind", "POST", R"({"jsonrpc":"2.0","id":{},"method":"ping"})", Session::Valid, "", 400,
       -32600, nullptr},
      {"params of another kind", "POST", R"({"jsonrpc":"2.0","id":1,"method":"ping","params":[1]})",
       Session::Valid, "", 200, -32602, nullptr},
      {"unknown tool", "POST", rpcText(1, "tools/call", JsonMap{{"name", "fs.nope"}, {"arguments", JsonMap{}}}),
       Session::Valid, "", 200, -32602, nullptr},
      {"tool name of another kind", "POST", rpcText(1, "tools/call", JsonMap{{"name", 3}}), Session::Valid, "",
       200, -32602, nullptr},
      {"arguments of the wrong type", "POST",
       rpcText(1, "tools/call", JsonMap{{"name", "fs.list"}, {"arguments", "path=/"}}), Session::Valid, "", 200,
       -32602, nullptr},
      {"untrusted Origin", "POST", rpcText(1, "ping"), Session::Valid, "https://evil.example", 403, 0,
       "Origin is not trusted."},
      {"body over 1 MiB", "POST", big, Session::Valid, "", 400, 0, "Request too large"},
      {"server stream", "GET", "", Session::Valid, "", 405, 0, nullptr},
  };
  TestBridge bridge;
  std::string token = mintAgentToken(bridge, "editor");
  // One session serves every row, so a row that broke or ended it would make the later rows and
  // the final ping fail.
  std::string session = beginSession(bridge, token);
  for (const Case& c : cases) {
    Headers headers = agentHeaders(token);
    if (c.session == Session::Valid) headers.push_back({"Mcp-Session-Id", session});
    if (c.session == Session::Unknown) headers.push_back({"Mcp-Session-Id", "no-such-session"});
    if (!c.origin.empty()) headers.push_back({"Origin", c.origin});
    // request() is used instead of post() so the HTTP method can vary; the GET row expects 405.
    HttpReply reply = bridge.client().request(c.method, "/mcp", c.body, headers);
    // Only the first 300 characters of the body are printed, which keeps failure output short when
    // a reply is large.
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.substr(0, 300);
    if (c.status == 202) {
      // A 202 has no body at all, not even an empty JSON object.
      EXPECT_EQ(reply.body, "") << c.what;
    }
    if (c.code != 0) {
      EXPECT_EQ(rpcErrorCode(reply), c.code) << c.what << ": " << reply.body;
      // Error bodies keep the jsonrpc member even when the HTTP status is 400.
      EXPECT_EQ(*reply.json().find("jsonrpc"), Json("2.0")) << c.what;
    }
    if (c.error) {
      EXPECT_EQ(reply.error(), c.error) << c.what;
    }
  }
  // After all of them the session still works.
  EXPECT_EQ(rpcResult(bridge.post("/mcp", rpcText(9, "ping"), agentHeaders(token, session))), Json(JsonMap{}));
}

// An Accept header that names only text/event-stream turns the answer into a single server-sent
// event named message, whose data is the compact JSON-RPC reply.
TEST(McpProtocol, AnEventStreamOnlyClientGetsOneMessageEvent) {
  TestBridge bridge;
  std::string token = mintAgentToken(bridge, "editor");
  std::string session = beginSession(bridge, token);
  HttpReply reply = bridge.post("/mcp", rpcText(4, "ping"),
                                {{"Authorization", "Bearer " + token},
                                 {"Accept", "text/event-stream"},
                                 {"Mcp-Session-Id", session}});
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Type"), "text/event-stream");
  // Compared byte for byte, so the event name, the compact encoding and the closing blank line are
  // all fixed.
  EXPECT_EQ(reply.body, "event: message\ndata: {\"jsonrpc\":\"2.0\",\"id\":4,\"result\":{}}\n\n");
}

// A session belongs to the token that began it: another agent that uses or deletes it gets 404, as
// for an unknown id; DELETE without an id is 400; a successful DELETE is 204, after which even the
// owner gets 404.
TEST(McpProtocol, SessionsBelongToTheirAgentAndEnd) {
  TestBridge bridge;
  std::string editor = mintAgentToken(bridge, "editor");
  std::string other = mintAgentToken(bridge, "other");
  std::string session = beginSession(bridge, editor);
  // Another agent cannot use or end it.
  EXPECT_EQ(bridge.post("/mcp", rpcText(2, "ping"), agentHeaders(other, session)).status, 404);
  EXPECT_EQ(bridge.client().request("DELETE", "/mcp", "", agentHeaders(other, session)).status, 404);
  EXPECT_EQ(bridge.client().request("DELETE", "/mcp", "", agentHeaders(editor)).status, 400);
  EXPECT_EQ(bridge.client().request("DELETE", "/mcp", "", agentHeaders(editor, session)).status, 204);
  EXPECT_EQ(bridge.post("/mcp", rpcText(3, "ping"), agentHeaders(editor, session)).status, 404);
  // A second DELETE of an ended session gets 404.
  EXPECT_EQ(bridge.client().request("DELETE", "/mcp", "", agentHeaders(editor, session)).status, 404);
}

TEST(McpProtocol, SessionsAreBoundedInNumberAndAge) {
  // The injected clock moves only when the test moves it, so every last-use time is exact.
  TestEnvironment env;
  SteadyTime now = SteadyTime{} + std::chrono::hours(100);
  env.clock = [&] { return now; };
  McpSessions sessions(env);
  std::string first = sessions.begin("a", "2025-06-18");
  // Each begin is one second after the one before it, so the last-use order is strict: first is
  // the oldest and second the next oldest.
  now += std::chrono::seconds(1);
  std::string second = sessions.begin("a", "2025-06-18");
  // Fills the table up to kMaxSessions, all of them for agent "a".
  for (size_t i = 2; i < McpSessions::kMaxSessions; ++i) {
    now += std::chrono::seconds(1);
    sessions.begin("a", "2025-06-18");
  }
  EXPECT_EQ(sessions.size(), McpSessions::kMaxSessions);
  // Using the first keeps it; the next new one pushes out the second, now
  // the one unused longest.
  ASSERT_TRUE(sessions.use(first, "a"));
  sessions.begin("a", "2025-06-18");
  // At the cap, a new begin evicts one session instead of being refused, so the count stays at
  // kMaxSessions.
  EXPECT_EQ(sessions.size(), McpSessions::kMaxSessions);
  EXPECT_TRUE(sessions.use(first, "a"));
  EXPECT_FALSE(sessions.use(second, "a"));
  // An hour unused ends every session.
  now += McpSessions::kIdleLifetime + std::chrono::seconds(1);
  // first was used at the last begin's time; moving on by kIdleLifetime plus one second expires
  // it, so idle time is counted from the last use.
  EXPECT_FALSE(sessions.use(first, "a"));
  // After that lookup size() is zero: every session, the newest included, is past its idle
  // lifetime.
  EXPECT_EQ(sessions.size(), 0u);
}

// tools/list follows the registry's order and length, and readOnlyHint is true exactly for the
// low-risk tools.
TEST(McpProtocol, ToolsListHasEveryCatalogueRow) {
  TestBridge bridge;
  std::string token = mintAgentToken(bridge, "editor");
  std::string session = beginSession(bridge, token);
  Json result = rpcResult(bridge.post("/mcp", rpcText(2, "tools/list"), agentHeaders(token, session)));
  const Json* tools = result.find("tools");
  ASSERT_TRUE(tools && tools->isArray());
  ASSERT_EQ(tools->asArray().size(), toolRegistry().size());
  for (size_t i = 0; i < toolRegistry().size(); ++i) {
    const Tool& tool = toolRegistry()[i];
    const Json& listed = tools->asArray()[i];
    EXPECT_EQ(*listed.find("name"), Json(tool.name));
    EXPECT_EQ(*listed.find("inputSchema")->find("type"), Json("object")) << tool.name;
    EXPECT_EQ(*listed.find("annotations")->find("readOnlyHint"), Json(tool.risk == Risk::Low)) << tool.name;
  }
}

}  // namespace
}  // namespace havrel
