#include "tools/approval_answers.h"

#include "core/args.h"
#include "core/front_door.h"
#include "core/time_text.h"

namespace havrel {
namespace {

void keepOutcome(ApprovalOutcomes& outcomes, const std::string& id, const ToolAnswer& answer) {
  if (answer.status == 200 && answer.body.isMap()) {
    auto result = answer.body.asMap().find("result");
    if (result != answer.body.asMap().end()) return outcomes.approved(id, result->second);
  }
  std::string error = "tool call failed";
  if (answer.body.isMap()) {
    auto text = answer.body.asMap().find("error");
    if (text != answer.body.asMap().end() && text->second.isString()) error = text->second.asString();
  }
  outcomes.failed(id, error);
}

}  // namespace

void answerApproval(ToolCalls& calls, const std::string& requestId, const JsonMap& body, HttpResponse& res) {
  // Refusals before the take leave the request pending.
  if (calls.stop.engaged()) return writeError(res, 409, kPausedMessage);
  bool approve = boolValue(arg(body, "approved"));
  std::optional<Grant> grant;
  int64_t minutes = 0;
  if (approve && !arg(body, "remember").isNull()) {
    std::optional<ApprovalRequest> waiting = calls.approvals.find(requestId);
    if (!waiting) return writeError(res, 404, "Approval request not found or expired.");
    auto read = readRemember(arg(body, "remember"), *waiting->tool, waiting->args, minutes);
    if (!read) return writeError(res, 400, read.error().text());
    grant = std::move(*read);
  }
  std::optional<ApprovalRequest> request = calls.approvals.take(requestId);
  if (!request) return writeError(res, 404, "Approval request not found or expired.");
  struct Answered {
    ApprovalQueue& approvals;
    const std::string& id;
    ~Answered() { approvals.answered(id); }
  } answered{calls.approvals, requestId};
  if (calls.approvals.expired(*request)) return writeError(res, 410, "Approval request expired.");
  const Tool& tool = *request->tool;
  if (approve) {
    if (grant) calls.grants.add(std::move(*grant), minutes);
    ToolAnswer answer = runLogged(calls, tool, request->args, true, {}, request->agent);
    keepOutcome(calls.outcomes, request->id, answer);
    return writeJSON(res, answer.status, answer.body);
  }
  JsonMap denial{
      {"ts", nowISO()}, {"tool", tool.name}, {"args", request->args}, {"approved", false}, {"requestId", request->id},
  };
  if (!request->agent.empty()) denial["agent"] = request->agent;
  appendLog(calls, denial);
  calls.outcomes.denied(request->id);
  writeJSON(res, 403, JsonMap{{"error", "Tool call denied by user."}, {"tool", tool.name}});
}

void approvalState(ToolCalls& calls, const std::string& requestId, HttpResponse& res) {
  std::optional<ApprovalRequest> waiting = calls.approvals.find(requestId);
  if (waiting && !calls.approvals.expired(*waiting)) return writeJSON(res, 200, JsonMap{{"state", "pending"}});
  if (std::optional<Json> outcome = calls.outcomes.find(requestId)) return writeJSON(res, 200, *outcome);
  // Approved and still running: its outcome is not kept yet.
  if (calls.approvals.answering(requestId)) return writeJSON(res, 200, JsonMap{{"state", "pending"}});
  writeError(res, 404, "Approval request not found or expired.");
}

std::string steadyTimeText(Environment& env, SteadyTime moment) {
  // Whole seconds of the wall time, so moments a fixed span apart stay that
  // far apart in the text.
  auto wall = std::chrono::system_clock::now() +
              std::chrono::duration_cast<std::chrono::system_clock::duration>(moment - env.now());
  return localTimeText(std::chrono::duration_cast<std::chrono::seconds>(wall.time_since_epoch()).count());
}

Json grantsJson(GrantStore& grants, Environment& env) {
  JsonArray list;
  for (const Grant& grant : grants.list()) {
    JsonRecord row;
    row.add("id", grant.id)
        .add("tool", grant.tool)
        .add("scope", std::string(grantScopeName(grant.scope)))
        .add("detail", grant.detail)
        .add("createdAt", steadyTimeText(env, grant.createdAt))
        .add("expiresAt", steadyTimeText(env, grant.expiresAt));
    list.emplace_back(std::move(row));
  }
  return JsonMap{{"grants", std::move(list)}};
}

void revokeGrant(GrantStore& grants, const std::string& id, HttpResponse& res) {
  if (!grants.revoke(id)) return writeError(res, 404, "Grant not found or expired.");
  writeJSON(res, 200, JsonMap{{"revoked", id}});
}

}  // namespace havrel
