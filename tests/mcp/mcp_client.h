#pragma once
// What the MCP tests share: an agent token minted through the console, a
// session begun with initialize, and JSON-RPC messages posted to /mcp.
#include <gtest/gtest.h>

#include <string>

#include "support/test_bridge.h"

namespace havrel::testing {

inline Headers consoleHeaders(TestBridge& bridge) { return {{"X-Havrel-Console", bridge.app().consoleKey}}; }

// Mints a token for the agent named name; empty text when refused.
inline std::string mintAgentToken(TestBridge& bridge, const std::string& name) {
  HttpReply minted = bridge.post("/console/agent-tokens", encodeJsonCompact(JsonMap{{"name", name}}),
                                 consoleHeaders(bridge));
  Json body = minted.json();
  const Json* token = body.find("token");
  EXPECT_EQ(minted.status, 201) << minted.body;
  return token && token->isString() ? token->asString() : "";
}

inline Headers agentHeaders(const std::string& token, const std::string& session = {}) {
  Headers headers{{"Authorization", "Bearer " + token}, {"Accept", "application/json, text/event-stream"}};
  if (!session.empty()) headers.push_back({"Mcp-Session-Id", session});
  return headers;
}

inline std::string rpcText(int id, const std::string& method, const Json& params = JsonMap{}) {
  return encodeJsonCompact(JsonMap{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
}

// Sends initialize and the initialized notification; the session id.
inline std::string beginSession(TestBridge& bridge, const std::string& token) {
  HttpReply reply = bridge.post(
      "/mcp",
      rpcText(1, "initialize",
              JsonMap{{"protocolVersion", "2025-06-18"},
                      {"capabilities", JsonMap{}},
                      {"clientInfo", JsonMap{{"name", "test"}, {"version", "1"}}}}),
      agentHeaders(token));
  EXPECT_EQ(reply.status, 200) << reply.body;
  std::string session = reply.header("Mcp-Session-Id");
  EXPECT_FALSE(session.empty());
  HttpReply initialized = bridge.post(
      "/mcp", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", agentHeaders(token, session));
  EXPECT_EQ(initialized.status, 202) << initialized.body;
  return session;
}

// The "result" of a JSON-RPC answer, or null.
inline Json rpcResult(const HttpReply& reply) {
  Json body = reply.json();
  const Json* result = body.find("result");
  return result ? *result : Json();
}

// The "error"."code" of a JSON-RPC answer, or 0.
inline int64_t rpcErrorCode(const HttpReply& reply) {
  Json body = reply.json();
  const Json* error = body.find("error");
  const Json* code = error ? error->find("code") : nullptr;
  return code && code->isNumber() ? static_cast<int64_t>(code->isInt() ? code->asInt() : code->asDouble()) : 0;
}

}  // namespace havrel::testing
