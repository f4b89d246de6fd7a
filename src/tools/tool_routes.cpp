// The routes of the tools module: the published list, direct calls,
// approvals and the permission mode.
#include "core/args.h"
#include "core/time_text.h"
#include "core/front_door.h"
#include "tools/approval_answers.h"
#include "tools/permissions.h"
#include "tools/tool_calls.h"

namespace havrel {
namespace {

void listTools(HttpResponse& res) {
  JsonArray list;
  for (const Tool* tool : publishedTools()) list.push_back(toolJson(*tool));
  writeJSON(res, 200, JsonMap{{"tools", std::move(list)}});
}

// The name or id after a route's prefix, percent-decoded once more; text
// that does not decode names nothing.
std::string decodedPart(const std::string& part) {
  std::string decoded;
  if (!percentDecode(part, false, decoded)) return {};
  return decoded;
}

void runDirectTool(ToolCalls& calls, const HttpRequest& req, HttpResponse& res, const std::string& name) {
  if (calls.stop.engaged()) return writeError(res, 409, kPausedMessage);
  const Tool* tool = findTool(name);
  if (!tool) return writeError(res, 404, "Unknown tool: " + name);
  JsonMap args;
  if (auto read = readJSON(req, args); !read) return writeError(res, 400, read.error().text());
  if (permissionDecision(calls.config.mode(), tool) == Decision::Ask) {
    // A grant the user gave with an earlier approval lets the call run now.
    if (std::optional<std::string> grant = calls.grants.match(*tool, args))
      return executeTool(calls, res, *tool, args, true, *grant);
    auto id = calls.approvals.park(*tool, args);
    if (!id) return writeError(res, 429, id.error().text());
    return writeJSON(res, 409,
                     JsonMap{{"error", name + " requires approval in ask mode."},
                             {"approvalRequired", true},
                             {"requestId", *id},
                             {"tool", name},
                             {"riskLevel", std::string(riskName(tool->risk))},
                             {"args", args}});
  }
  executeTool(calls, res, *tool, args, false);
}

void approveTool(ToolCalls& calls, const HttpRequest& req, HttpResponse& res, const std::string& requestId) {
  // With approvals kept at the machine, only the console answers; the
  // request stays pending for it.
  if (calls.config.approvalsAt() == ApprovalsAt::Machine)
    return writeError(res, 403, "Approvals are answered at this computer.");
  if (calls.stop.engaged()) return writeError(res, 409, kPausedMessage);
  // An agent's calls are answered at this computer whatever the setting:
  // the page never decides for another client.
  if (std::optional<ApprovalRequest> waiting = calls.approvals.find(requestId); waiting && !waiting->agent.empty())
    return writeError(res, 403, "Approvals are answered at this computer.");
  JsonMap body;
  if (auto read = readJSON(req, body); !read) return writeError(res, 400, read.error().text());
  answerApproval(calls, requestId, body, res);
}

void setPermission(ToolCalls& calls, const HttpRequest& req, HttpResponse& res) {
  JsonMap body;
  if (auto read = readJSON(req, body); !read) return writeError(res, 400, read.error().text());
  // stringValue turns a boolean true into "true", which names no mode.
  std::optional<PermissionMode> mode = parsePermissionMode(stringValue(arg(body, "mode")));
  if (!mode)
    return writeError(res, 400,
                      "mode must be ask, auto, yolo, full-access, danger-full-access, unrestricted, or 完全访问");
  PermissionMode before = calls.config.mode();
  Status saved = calls.config.setMode(*mode);
  // Grants were given under the old mode's rules.
  if (*mode != before) calls.grants.clear();
  // Nothing waits for consent once every tool may run freely. A failed save
  // keeps the new mode and the dropped approvals in memory. An agent waiting
  // on a dropped request learns so at once rather than at its time-out.
  size_t cleared = 0;
  if (*mode == PermissionMode::Yolo) {
    std::vector<ApprovalRequest> dropped = calls.approvals.clear();
    cleared = dropped.size();
    for (const auto& request : dropped)
      if (!request.agent.empty()) calls.outcomes.withdrawn(request.id);
  }
  if (!saved) return writeError(res, 500, saved.error().text());
  writeJSON(res, 200,
            JsonMap{{"permissionMode", std::string(permissionModeName(*mode))}, {"clearedApprovals", cleared}});
}

}  // namespace

void addToolRoutes(RouteTable& routes, ToolCalls& calls) {
  routes.add({"GET", "/tools", RouteAccess::Paired,
              [](const HttpRequest&, HttpResponse& res, const std::string&) { listTools(res); }});
  routes.add({"POST", "/tool/{name}", RouteAccess::Paired,
              [&calls](const HttpRequest& req, HttpResponse& res, const std::string& part) {
                runDirectTool(calls, req, res, decodedPart(part));
              }});
  routes.add({"POST", "/approval/{requestId}", RouteAccess::Paired,
              [&calls](const HttpRequest& req, HttpResponse& res, const std::string& part) {
                approveTool(calls, req, res, decodedPart(part));
              }});
  routes.add({"GET", "/approval/{requestId}", RouteAccess::Paired,
              [&calls](const HttpRequest&, HttpResponse& res, const std::string& part) {
                approvalState(calls, decodedPart(part), res);
              }});
  routes.add({"GET", "/grants", RouteAccess::Paired,
              [&calls](const HttpRequest&, HttpResponse& res, const std::string&) {
                writeJSON(res, 200, grantsJson(calls.grants, calls.approvals.environment()));
              }});
  routes.add({"POST", "/grants/{id}/revoke", RouteAccess::Paired,
              [&calls](const HttpRequest&, HttpResponse& res, const std::string& part) {
                revokeGrant(calls.grants, decodedPart(part), res);
              }});
  routes.add(
      {"POST", "/settings/permission-mode", RouteAccess::Paired,
       [&calls](const HttpRequest& req, HttpResponse& res, const std::string&) { setPermission(calls, req, res); }});
}

}  // namespace havrel
