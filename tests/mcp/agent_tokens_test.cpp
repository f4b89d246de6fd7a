// Agent tokens: minted and revoked only through the console, kept as digests
// in config.json, accepted only at /mcp; the page's pairing token is not.
#include <gtest/gtest.h>

#include <string>

#include "console/agent_token_routes.h"
#include "core/config_file.h"
#include "core/front_door.h"
#include "core/tokens.h"
#include "mcp/mcp_client.h"
#include "platform/file_system.h"

namespace havrel {
namespace {

using namespace testing;

// Walks one token through its life: it is minted, a duplicate name is refused, the list shows the
// name and creation time but never the token, the config file holds only the keyed digest, and
// revoking it shuts even an already open session out of /mcp.
TEST(AgentTokens, MintedOnceListedWithoutTheTokenRevoked) {
  TestBridge bridge;
  std::string token = mintAgentToken(bridge, "editor");
  // mintAgentToken returns empty text when refused, and an empty token would be found at position
  // 0 of any text, so the test stops here rather than running the find checks below on it.
  ASSERT_EQ(token.size(), 43u);
  // The same name again is a conflict and leaves the first token working.
  HttpReply again = bridge.post("/console/agent-tokens", R"({"name":"editor"})", consoleHeaders(bridge));
  // The 409 here, together with the single list row below, shows that the duplicate neither
  // replaced the first token nor added a second.
  EXPECT_EQ(again.status, 409) << again.body;
  HttpReply listed = bridge.get("/console/agent-tokens", consoleHeaders(bridge));
  ASSERT_EQ(listed.status, 200);
  Json listedBody = listed.json();
  const Json* agents = listedBody.find("agentTokens");
  ASSERT_TRUE(agents && agents->isArray());
  ASSERT_EQ(agents->asArray().size(), 1u);
  EXPECT_EQ(*agents->asArray()[0].find("name"), Json("editor"));
  EXPECT_TRUE(agents->asArray()[0].find("createdAt")->isString());
  // Searches the whole list reply, not just one field, so the raw token may not appear anywhere in
  // it.
  EXPECT_EQ(listed.body.find(token), std::string::npos);
  // config.json keeps the keyed digest only.
  auto text = platform::readWholeFile(bridge.app().settings.configPath);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->find(token), std::string::npos);
  // The digest is keyed with the app's config secret, so this ties what is stored to hashToken
  // under that secret and not to a plain hash of the token.
  EXPECT_NE(text->find(hashToken(bridge.app().config.secret(), token)), std::string::npos);

  // The session is begun before revoking, so the 401 below shows that revocation also reaches
  // sessions that are already open, not only new initialize requests.
  std::string session = beginSession(bridge, token);
  HttpReply revoked = bridge.post("/console/agent-tokens/editor/revoke", "", consoleHeaders(bridge));
  EXPECT_EQ(revoked.status, 200) << revoked.body;
  HttpReply after = bridge.post("/mcp", rpcText(2, "ping"), agentHeaders(token, session));
  // The refusal is an authentication one (401), even though this session id was valid before the
  // revoke.
  EXPECT_EQ(after.status, 401) << after.body;
  // A second revoke of the same name gets 404.
  EXPECT_EQ(bridge.post("/console/agent-tokens/editor/revoke", "", consoleHeaders(bridge)).status, 404);
}

// The first row lists the characters a name may use; length runs from 1 to 64, and spaces,
// slashes, non-ASCII letters, a non-string name, a missing name and a non-object body each get
// 400.
TEST(AgentTokens, NamesAreShortAndPlain) {
  struct Case {
    std::string body;
    int status;
  };
  const std::vector<Case> cases = {
      {R"({"name":"claude-code_2.x"})", 201},
      {R"({"name":")" + std::string(64, 'a') + R"("})", 201},
      {R"({"name":")" + std::string(65, 'a') + R"("})", 400},
      {R"({"name":""})", 400},
      {R"({"name":"two words"})", 400},
      {R"({"name":"a/b"})", 400},
      {R"({"name":"\u00e9diteur"})", 400},
      {R"({"name":7})", 400},
      {R"({})", 400},
      {R"([1])", 400},
  };
  TestBridge bridge;
  for (const Case& c : cases) {
    HttpReply reply = bridge.post("/console/agent-tokens", c.body, consoleHeaders(bridge));
    EXPECT_EQ(reply.status, c.status) << c.body << " " << reply.body;
  }
  // Only the two 201 rows stored a token, so none of the 400 rows changed the config.
  EXPECT_EQ(bridge.app().config.agentTokens().size(), 2u);
}

TEST(AgentTokens, OnlyTheConsoleMintsLists) {
  TestBridge bridge;
  bridge.pair();
  // The three header sets are: no headers, the page's pairing auth, and a wrong console value;
  // only the console key opens these routes, so each set gets 403 on both mint and list.
  for (const Headers& headers : {Headers{}, bridge.auth(), Headers{{"X-Havrel-Console", "wrong"}}}) {
    EXPECT_EQ(bridge.post("/console/agent-tokens", R"({"name":"x"})", headers).status, 403);
    EXPECT_EQ(bridge.get("/console/agent-tokens", headers).status, 403);
  }
  EXPECT_TRUE(bridge.app().config.agentTokens().empty());
}

// Each token opens only its own door, and every refusal at /mcp names the
// scheme the client must use.
TEST(AgentTokens, EachTokenOnlyWhereItBelongs) {
  TestBridge bridge;
  std::string pageToken = bridge.pair();
  std::string agentToken = mintAgentToken(bridge, "editor");
  // Every attempt sends the same initialize body, so only the Authorization header decides each
  // outcome.
  std::string init = rpcText(1, "initialize", JsonMap{{"protocolVersion", "2025-06-18"}});
  // The refused values are: no credential, the page's pairing token, the agent token with one
  // extra character, and a Basic scheme in place of Bearer.
  for (const std::string& refused : {std::string(), pageToken, agentToken + "x", std::string("Basic abc")}) {
    Headers headers;
    // Basic values are sent as they are; every other non-empty value is wrapped as a Bearer token.
    if (!refused.empty()) headers.push_back({"Authorization", refused.starts_with("Basic") ? refused : "Bearer " + refused});
    HttpReply reply = bridge.post("/mcp", init, headers);
    EXPECT_EQ(reply.status, 401) << refused;
    // Whatever was wrong, each 401 carries the same challenge and the same error text, so a client
    // learns only which scheme to use.
    EXPECT_EQ(reply.header("WWW-Authenticate"), "Bearer");
    EXPECT_EQ(reply.error(), kAgentTokenMessage);
  }
  EXPECT_EQ(bridge.post("/mcp", init, agentHeaders(agentToken)).status, 200);
  // The agent token is refused on the page's routes, both as a Bearer header and as a token query
  // parameter.
  EXPECT_EQ(bridge.get("/tools", {{"Authorization", "Bearer " + agentToken}}).status, 401);
  EXPECT_EQ(bridge.post("/tool/fs.list?token=" + agentToken, "{}").status, 401);
  // The pairing token still works on its own route, so the refusals above come from where each
  // token is used, not from a broken pairing.
  EXPECT_EQ(bridge.get("/tools", bridge.auth()).status, 200);
}

TEST(AgentTokens, ConfigKeepsThemAndOlderFilesHaveNone) {
  Config config{"s", "ask", {}, "page", {{"editor", "d1", "2026-01-01 10:00:00"}}};
  std::string text = encodeConfig(config);
  // The searched text pins the pretty-printed layout: agentTokens is an array of objects with
  // two-space indents, and name comes before digest.
  EXPECT_NE(text.find("\"agentTokens\": [\n    {\n      \"name\": \"editor\",\n      \"digest\": \"d1\""),
            std::string::npos)
      << text;
  Config back;
  ASSERT_TRUE(decodeConfig(text, back));
  // Encoding and then decoding gives back agent entries equal to the ones written.
  EXPECT_EQ(back.AgentTokens, config.AgentTokens);

  struct Case {
    const char* text;
    size_t agents;
  };
  // Rows one to three decode to no tokens when the key is absent, null or not an array; in the
  // last row a full entry is kept while one with no digest and a non-object entry are dropped.
  const Case cases[] = {
      {R"({"secret":"s","trustedTokens":["t"]})", 0},
      {R"({"secret":"s","trustedTokens":["t"],"agentTokens":null})", 0},
      {R"({"secret":"s","trustedTokens":["t"],"agentTokens":"x"})", 0},
      {R"({"secret":"s","trustedTokens":["t"],"agentTokens":[{"name":"a","digest":"d"},{"name":"b"},7]})", 1},
  };
  for (const Case& c : cases) {
    Config read;
    ASSERT_TRUE(decodeConfig(c.text, read)) << c.text;
    // Secret and trusted tokens decode the same in every row, so a bad agentTokens value does not
    // make the rest of the file fail.
    EXPECT_EQ(read.Secret, "s") << c.text;
    EXPECT_EQ(read.TrustedTokens, std::vector<std::string>{"t"}) << c.text;
    EXPECT_EQ(read.AgentTokens.size(), c.agents) << c.text;
  }
}

}  // namespace
}  // namespace havrel
