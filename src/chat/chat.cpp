#include "chat/chat.h"

#include <string>

#include "chat/intent.h"
#include "chat/stored_result.h"
#include "core/args.h"
#include "core/front_door.h"
#include "core/tokens.h"
#include "text/plain_text.h"
#include "tools/permissions.h"

namespace havrel {

namespace {

constexpr const char* kAcknowledgement = "已收到消息，本机桥接会自行解析请求，并在需要时发起工具调用。";
constexpr const char* kApprovalNote =
    "这个工具请求需要审批。切换为完全访问后，新的高风险请求会直接执行，旧审批会自动清空。";
constexpr size_t kSessionIdLength = 12;

Event assistantMessage(std::string content) {
  return makeEvent("message", JsonMap{{"role", "assistant"}, {"content", std::move(content)}});
}

Event errorEvent(std::string message) { return makeEvent("error", JsonMap{{"error", std::move(message)}}); }

// Decides, then runs, parks or refuses the call, appending its events.
void handleToolRequest(ToolCalls& calls, const UserIntent& intent, std::vector<Event>& out) {
  const std::string& name = intent.tool;
  // Arguments given as a JSON null stay null in the events and reach the
  // tool as an empty map.
  Json argsJson = intent.args ? Json(*intent.args) : Json(nullptr);
  const JsonMap args = intent.args.value_or(JsonMap{});

  const Tool* tool = findTool(name);
  Decision decision = permissionDecision(calls.config.mode(), tool);
  out.push_back(makeEvent(
      "tool_call", JsonMap{{"tool", name}, {"args", argsJson}, {"decision", std::string(decisionName(decision))}}));

  if (calls.stop.engaged()) {
    out.push_back(errorEvent(kPausedMessage));
    return;
  }
  if (decision == Decision::Deny) {
    out.push_back(errorEvent("Tool is not allowed: " + name));
    return;
  }
  if (decision == Decision::Ask) {
    auto requestId = calls.approvals.park(*tool, args);
    if (!requestId) {
      out.push_back(errorEvent(requestId.error().text()));
      return;
    }
    out.push_back(makeEvent("approval_required", JsonMap{{"approvalRequired", true},
                                                         {"requestId", *requestId},
                                                         {"tool", name},
                                                         {"riskLevel", std::string(riskName(tool->risk))},
                                                         {"args", argsJson}}));
    out.push_back(assistantMessage(kApprovalNote));
    return;
  }
  ToolResult result = runTool(calls, *tool, args);
  if (!result) {
    out.push_back(errorEvent(result.error().text()));
    return;
  }
  Json whole(std::move(*result));
  std::string summary = summarizeResult(name, whole);
  // The session keeps the result for replay, so a long one is kept cut.
  JsonMap kept = storedToolResult(std::move(whole.asMap()), kMaxStoredResultBytes);
  out.push_back(makeEvent("tool_result", JsonMap{{"tool", name}, {"result", std::move(kept)}}));
  out.push_back(assistantMessage(std::move(summary)));
}

}  // namespace

std::vector<Event> chatEvents(ToolCalls& calls, std::string_view message) {
  std::vector<Event> out;
  out.push_back(assistantMessage(kAcknowledgement));
  UserIntent intent = parseUserIntent(message);
  if (intent.found) {
    handleToolRequest(calls, intent, out);
  } else {
    out.push_back(assistantMessage(helpText()));
  }
  out.push_back(makeEvent("done", JsonMap{{"ok", true}}));
  return out;
}

namespace {

void chat(ToolCalls& calls, ChatSessionStore& sessions, const HttpRequest& req, HttpResponse& res) {
  JsonMap body;
  if (auto read = readJSON(req, body); !read) return writeError(res, 400, read.error().text());
  std::string message(trimSpace(stringValue(arg(body, "message"))));
  if (message.empty()) return writeError(res, 400, "message is required");

  std::string stream = encodeEventStream(chatEvents(calls, message));
  // A kept session is never replaced: draw again on the (unlikely) clash.
  std::string id;
  do {
    id = randomId(kSessionIdLength);
  } while (!sessions.keep(id, std::move(stream)));  // not moved from on a clash
  writeJSON(res, 200, JsonMap{{"id", id}});
}

// Replays a kept session once and ends. A session never changes once kept,
// so the copy of its stream is the whole answer; one never kept or already
// dropped is reported inside the stream, always with status 200.
void events(ChatSessionStore& sessions, HttpResponse& res, const std::string& sessionId) {
  res.status = 200;
  res.setHeader("Content-Type", "text/event-stream; charset=utf-8");
  res.setHeader("Cache-Control", "no-cache, no-transform");
  std::optional<std::string> kept = sessions.replay(sessionId);
  res.body = kept ? std::move(*kept)
                  : encodeEventStream({makeEvent("error", JsonMap{{"error", "Session not found"}}),
                                       makeEvent("done", JsonMap{{"ok", false}})});
}

}  // namespace

void addChatRoutes(RouteTable& routes, ToolCalls& calls, ChatSessionStore& sessions) {
  routes.add({"POST", "/chat", RouteAccess::Paired,
              [&calls, &sessions](const HttpRequest& req, HttpResponse& res, const std::string&) {
                chat(calls, sessions, req, res);
              }});
  routes.add(
      {"GET", "/chat/{id}/events", RouteAccess::Paired,
       [&sessions](const HttpRequest&, HttpResponse& res, const std::string& id) { events(sessions, res, id); }});
}

}  // namespace havrel
