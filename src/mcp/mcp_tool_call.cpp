#include "mcp/mcp_tool_call.h"

#include "platform/crypto.h"
#include "platform/file_system.h"
#include "tools/permissions.h"

namespace havrel {
namespace {

// Screenshots larger than this are left as their path only.
constexpr size_t kMaxImageBytes = 8 * 1024 * 1024;

Json textItem(std::string text) { return JsonMap{{"type", "text"}, {"text", std::move(text)}}; }

// The PNG a screenshot tool saved, as an image item; null when there is none.
Json screenshotItem(const Json& result) {
  const Json* path = result.find("screenshotPath");
  if (!path || !path->isString()) return nullptr;
  auto bytes = platform::readWholeFile(path->asString());
  if (!bytes || bytes->size() > kMaxImageBytes) return nullptr;
  return JsonMap{{"type", "image"}, {"data", platform::base64Encode(*bytes)}, {"mimeType", "image/png"}};
}

Json successResult(const Json& result) {
  JsonArray content{textItem(encodeJsonCompact(result))};
  if (Json image = screenshotItem(result); !image.isNull()) content.push_back(std::move(image));
  Json structured = result.isObject() ? result : Json(JsonMap{{"result", result}});
  return JsonMap{{"content", std::move(content)}, {"structuredContent", std::move(structured)}, {"isError", false}};
}

// A failed run's body: its "error" text alone, or the whole body (a
// transaction's result) as JSON, kept as structured content too.
Json failureResult(const Json& body) {
  const Json* error = body.find("error");
  if (body.isMap() && body.asMap().size() == 1 && error && error->isString()) return toolErrorResult(error->asString());
  return JsonMap{{"content", JsonArray{textItem(encodeJsonCompact(body))}},
                 {"structuredContent", body.isObject() ? body : Json(JsonMap{})},
                 {"isError", true}};
}

Json answerResult(const ToolAnswer& answer) {
  if (answer.status == 200) {
    const Json* result = answer.body.find("result");
    return successResult(result ? *result : Json(JsonMap{}));
  }
  return failureResult(answer.body);
}

// The kept outcome of a decided approval: {"state": "approved", "result"} or
// {"state": "approved", "error"} or {"state": "denied"}.
Json outcomeResult(const Json& outcome) {
  const Json* state = outcome.find("state");
  if (state && *state == Json("withdrawn")) return toolErrorResult(kAgentApprovalWithdrawnMessage);
  if (!state || *state != Json("approved")) return toolErrorResult(kAgentDeniedMessage);
  if (const Json* result = outcome.find("result")) return successResult(*result);
  const Json* error = outcome.find("error");
  return toolErrorResult(error && error->isString() ? error->asString() : "tool call failed");
}

}  // namespace

Json toolErrorResult(const std::string& text) {
  return JsonMap{{"content", JsonArray{textItem(text)}}, {"isError", true}};
}

Json callToolForAgent(ToolCalls& calls, const Tool& tool, const JsonMap& args, const std::string& agent,
                      std::chrono::milliseconds approvalWait) {
  if (calls.stop.engaged()) return toolErrorResult(kPausedMessage);
  Decision decision = permissionDecision(calls.config.mode(), &tool);
  if (decision == Decision::Deny) return toolErrorResult("Tool call refused: " + tool.name);
  if (decision == Decision::Allow) return answerResult(runLogged(calls, tool, args, false, {}, agent));
  // A grant the user gave with an earlier approval lets the call run now.
  if (std::optional<std::string> grant = calls.grants.match(tool, args))
    return answerResult(runLogged(calls, tool, args, true, *grant, agent));
  auto id = calls.approvals.park(tool, args, agent);
  if (!id) return toolErrorResult(id.error().text());
  // The console keeps every decision for GET /approval/{id}; the wait ends
  // when it does.
  // An emergency stop wakes the wait and ends it; the request stays pending.
  std::optional<Json> outcome =
      calls.outcomes.waitFor(*id, approvalWait, [&calls] { return calls.stop.engaged(); });
  if (!outcome && calls.stop.engaged()) return toolErrorResult(kPausedMessage);
  if (!outcome) return toolErrorResult(kAgentApprovalTimeoutMessage);
  return outcomeResult(*outcome);
}

}  // namespace havrel
