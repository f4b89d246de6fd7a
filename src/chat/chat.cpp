#include "chat/chat.h"

#include <mutex>
#include <string>

#include "chat/intent.h"
#include "chat/session_events.h"
#include "chat/session_store.h"
#include "chat/stored_result.h"
#include "core/args.h"
#include "core/front_door.h"
#include "core/handlers.h"
#include "core/tokens.h"
#include "text/plain_text.h"
#include "tools/catalogue.h"
#include "tools/direct_calls.h"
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
void handleToolRequest(App& app, const UserIntent& intent, std::vector<Event>& out) {
  const std::string& name = intent.tool;
  // Arguments given as a JSON null stay null in the events and reach the
  // tool as an empty map.
  Json argsJson = intent.args ? Json(*intent.args) : Json(nullptr);
  const JsonMap args = intent.args.value_or(JsonMap{});

  std::string decision = permissionDecisionMust(app, name);
  out.push_back(makeEvent("tool_call", JsonMap{{"tool", name}, {"args", argsJson}, {"decision", decision}}));

  if (isPaused(app)) {
    out.push_back(errorEvent(kPausedMessage));
    return;
  }
  if (decision == "ask") {
    std::optional<Tool> row = findTool(name);
    if (!row) {  // the catalogue is fixed, so a row that asked is always found
      out.push_back(errorEvent("Tool is not allowed: " + name));
      return;
    }
    auto requestId = createApproval(app, args, *row);
    if (!requestId) {
      out.push_back(errorEvent(requestId.error().text()));
      return;
    }
    out.push_back(makeEvent("approval_required", JsonMap{{"approvalRequired", true},
                                                         {"requestId", *requestId},
                                                         {"tool", name},
                                                         {"riskLevel", row->RiskLevel},
                                                         {"args", argsJson}}));
    out.push_back(assistantMessage(kApprovalNote));
    return;
  }
  if (decision != "allow") {
    out.push_back(errorEvent("Tool is not allowed: " + name));
    return;
  }
  ToolResult result = runTool(app, name, args);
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

std::vector<Event> chatEvents(App& app, std::string_view message) {
  std::vector<Event> out;
  out.push_back(assistantMessage(kAcknowledgement));
  UserIntent intent = parseUserIntent(message);
  if (intent.found) {
    handleToolRequest(app, intent, out);
  } else {
    out.push_back(assistantMessage(helpText()));
  }
  out.push_back(makeEvent("done", JsonMap{{"ok", true}}));
  return out;
}

void chat(App& app, const HttpRequest& req, HttpResponse& res) {
  JsonMap body;
  if (auto read = readJSON(req, body); !read) return writeError(res, 400, read.error().text());
  std::string message(trimSpace(stringValue(arg(body, "message"))));
  if (message.empty()) return writeError(res, 400, "message is required");

  std::string stream = encodeEventStream(chatEvents(app, message));
  std::string id;
  {
    // A kept session is never replaced: draw again on the (unlikely) clash.
    std::lock_guard lock(app.mu);
    do {
      id = randomId(kSessionIdLength);
    } while (!keepSession(app.sessions, id, std::move(stream)));  // not moved from on a clash
  }
  writeJSON(res, 200, JsonMap{{"id", id}});
}

}  // namespace havrel
