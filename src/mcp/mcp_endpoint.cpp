/*
 * Serves MCP over HTTP at /mcp as JSON-RPC 2.0. handlePost parses exactly one message, rejects
 * batches and malformed messages, and requires a session header on everything except initialize.
 * It then answers initialize, ping, tools/list or tools/call. initialize opens a session in
 * state.sessions, tied to the calling agent and the version agreed on, and DELETE ends it.
 * Successful answers go out as plain JSON, or as one event-stream message when the client accepts
 * only that.
 */
#include "mcp/mcp_endpoint.h"

#include <string>
#include <variant>

#include "core/front_door.h"
#include "core/settings.h"
#include "mcp/mcp_schema.h"
#include "text/plain_text.h"

namespace havrel {
namespace {

// JSON-RPC error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
// A server-defined code, used both for a missing session header and for an unknown session.
constexpr int kNoSession = -32000;

constexpr const char* kSessionHeader = "Mcp-Session-Id";

// A JSON-RPC error that ends the request before any method runs.
struct RpcError {
  // Carries a params error from toolsCall back to handlePost, which turns it into a JSON-RPC error
  // reply.
  int code = 0;
  std::string message;
};

// The id may be null when the request's id is unknown or unusable.
Json errorMessage(const Json& id, int code, const std::string& message) {
  JsonRecord error;
  error.add("code", code).add("message", message);
  JsonRecord body;
  body.add("jsonrpc", "2.0").add("id", id).add("error", std::move(error));
  return body;
}

Json resultMessage(const Json& id, Json result) {
  JsonRecord body;
  body.add("jsonrpc", "2.0").add("id", id).add("result", std::move(result));
  return body;
}

// A client that accepts only an event stream gets the answer as one
// "message" event; everyone else gets plain JSON.
bool wantsEventStream(const HttpRequest& req) {
  std::string accept = asciiLower(req.header("Accept"));
  return accept.find("text/event-stream") != std::string::npos &&
         accept.find("application/json") == std::string::npos && accept.find("*/*") == std::string::npos;
}

void writeMessage(const HttpRequest& req, HttpResponse& res, int status, const Json& message) {
  // Only status 200 may go out as an event. The 400 and 404 errors always go out as JSON.
  if (status == 200 && wantsEventStream(req)) {
    res.status = 200;
    res.setHeader("Content-Type", "text/event-stream");
    res.body = "event: message\ndata: " + encodeJsonCompact(message) + "\n\n";
    return;
  }
  writeJSON(res, status, message);
}

// A static map, so the reference handed out for absent params outlives the call.
const JsonMap& emptyParams() {
  static const JsonMap empty;
  return empty;
}

Json initializeResult(const JsonMap& params) {
  auto requested = params.find("protocolVersion");
  JsonRecord serverInfo;
  serverInfo.add("name", "havrel-bridge").add("version", kVersion);
  JsonRecord result;
  // A missing protocolVersion passes null to agreedProtocolVersion.
  result.add("protocolVersion", agreedProtocolVersion(requested == params.end() ? Json() : requested->second))
      .add("capabilities", JsonMap{{"tools", JsonMap{{"listChanged", false}}}})
      .add("serverInfo", std::move(serverInfo));
  return result;
}

// The registry is read fresh on each request.
Json toolsList() {
  JsonArray tools;
  for (const Tool& tool : toolRegistry()) tools.push_back(mcpToolJson(tool));
  return JsonMap{{"tools", std::move(tools)}};
}

// tools/call: a result, or the JSON-RPC error of bad params.
std::variant<Json, RpcError> toolsCall(McpState& state, const JsonMap& params, const std::string& agent) {
  auto name = params.find("name");
  if (name == params.end() || !name->second.isString()) return RpcError{kInvalidParams, "params.name must be text"};
  const Tool* tool = findTool(name->second.asString());
  if (!tool) return RpcError{kInvalidParams, "Unknown tool: " + name->second.asString()};
  JsonMap args;
  // Arguments that are absent or null mean an empty argument map.
  if (auto given = params.find("arguments"); given != params.end() && !given->second.isNull()) {
    if (!given->second.isMap()) return RpcError{kInvalidParams, "params.arguments must be an object"};
    args = given->second.asMap();
  }
  return callToolForAgent(state.calls, *tool, args, agent, state.approvalWait);
}

void handlePost(McpState& state, const HttpRequest& req, HttpResponse& res) {
  // A request with no recognized agent runs under the empty name.
  std::string agent = requestAgent(state.calls.config, req).value_or("");
  auto parsed = parseJson(req.body);
  // The id cannot be known before parsing, so the reply id is null.
  if (!parsed) return writeJSON(res, 400, errorMessage(nullptr, kParseError, "Parse error: the body is not JSON"));
  if (parsed->isArray())
    return writeJSON(res, 400, errorMessage(nullptr, kInvalidRequest, "Batches are not supported; send one message"));
  if (!parsed->isMap())
    return writeJSON(res, 400, errorMessage(nullptr, kInvalidRequest, "A message is a JSON-RPC 2.0 object"));
  const JsonMap& message = parsed->asMap();
  auto find = [&](const char* key) -> const Json* {
    auto it = message.find(key);
    return it == message.end() ? nullptr : &it->second;
  };
  const Json* id = find("id");
  // An id that is neither text nor a number is answered with a null id.
  Json replyId = id && (id->isString() || id->isNumber()) ? *id : Json();
  const Json* version = find("jsonrpc");
  const Json* method = find("method");
  bool validId = !id || id->isString() || id->isNumber();
  // A message with no method but with an id and a result or error is a client response.
  bool isResponse = !method && id && (find("result") || find("error"));
  // For example, {"jsonrpc":"2.0","id":1} with no method, result or error is rejected here.
  if (!version || *version != Json("2.0") || !validId || (method && !method->isString()) || (!method && !isResponse))
    return writeJSON(res, 400, errorMessage(replyId, kInvalidRequest, "Invalid JSON-RPC 2.0 message"));
  // A response from the client (to a request the bridge never sends) or a
  // notification: accepted, nothing to answer.
  bool isInitialize = method && method->asString() == "initialize";
  std::string sessionId = req.header(kSessionHeader);
  if (!isInitialize) {
    if (sessionId.empty())
      return writeJSON(res, 400, errorMessage(replyId, kNoSession, "Mcp-Session-Id header is required"));
    // The session must exist for this agent. Otherwise the reply is 404.
    if (!state.sessions.use(sessionId, agent))
      return writeJSON(res, 404, errorMessage(replyId, kNoSession, "Session not found"));
  }
  // After initialize, a client names the version agreed there; one the
  // bridge does not speak cannot be answered in kind.
  if (std::string asked = req.header("MCP-Protocol-Version");
      !isInitialize && !asked.empty() && asked != "2025-06-18" && asked != "2025-03-26")
    return writeJSON(res, 400, errorMessage(replyId, kInvalidRequest, "Unsupported MCP-Protocol-Version: " + asked));
  // Notifications and client responses pass the session checks above, then get 202 with an empty
  // body.
  if (!method || !id) {
    res.status = 202;
    res.body.clear();
    return;
  }
  const Json* params = find("params");
  // A params value that is neither an object nor null is an error reply with status 200, not a
  // transport failure.
  if (params && !params->isNull() && !params->isMap())
    return writeMessage(req, res, 200, errorMessage(replyId, kInvalidParams, "params must be an object"));
  const JsonMap& args = params && params->isMap() ? params->asMap() : emptyParams();
  const std::string& name = method->asString();
  if (isInitialize) {
    Json result = initializeResult(args);
    std::string agreed = result.find("protocolVersion")->asString();
    // The session is opened with the version actually agreed and returned in the response header.
    res.setHeader(kSessionHeader, state.sessions.begin(agent, agreed));
    return writeMessage(req, res, 200, resultMessage(replyId, std::move(result)));
  }
  if (name == "ping") return writeMessage(req, res, 200, resultMessage(replyId, JsonMap{}));
  if (name == "tools/list") return writeMessage(req, res, 200, resultMessage(replyId, toolsList()));
  if (name == "tools/call") {
    auto answer = toolsCall(state, args, agent);
    if (auto* error = std::get_if<RpcError>(&answer))
      return writeMessage(req, res, 200, errorMessage(replyId, error->code, error->message));
    return writeMessage(req, res, 200, resultMessage(replyId, std::move(std::get<Json>(answer))));
  }
  // Any other method is answered with status 200 and a method-not-found error.
  writeMessage(req, res, 200, errorMessage(replyId, kMethodNotFound, "Method not found: " + name));
}

void handleDelete(McpState& state, const HttpRequest& req, HttpResponse& res) {
  std::string agent = requestAgent(state.calls.config, req).value_or("");
  std::string sessionId = req.header(kSessionHeader);
  if (sessionId.empty()) return writeError(res, 400, "Mcp-Session-Id header is required");
  // A session that is unknown, or not ended for this agent, gives 404.
  if (!state.sessions.end(sessionId, agent)) return writeError(res, 404, "Session not found");
  res.status = 204;
  res.body.clear();
}

}  // namespace

// Only "2025-03-26" is echoed back. Every other request, including a missing one, gets
// kMcpLatestVersion.
const char* agreedProtocolVersion(const Json& requested) {
  if (requested == Json("2025-03-26")) return "2025-03-26";
  return kMcpLatestVersion;
}

void addMcpRoutes(RouteTable& routes, McpState& state) {
  routes.add({"POST", "/mcp", RouteAccess::Agent,
              [&state](const HttpRequest& req, HttpResponse& res, const std::string&) { handlePost(state, req, res); }});
  routes.add({"DELETE", "/mcp", RouteAccess::Agent,
              [&state](const HttpRequest& req, HttpResponse& res, const std::string&) {
                handleDelete(state, req, res);
              }});
  // GET is refused with 405, and Allow names the two methods this endpoint takes.
  routes.add({"GET", "/mcp", RouteAccess::Agent, [](const HttpRequest&, HttpResponse& res, const std::string&) {
                res.setHeader("Allow", "POST, DELETE");
                writeError(res, 405, "This endpoint opens no stream; send messages with POST.");
              }});
}

}  // namespace havrel
