/*
 * Registers the console routes over a ConsoleState. Each route is a thin lambda that forwards to a
 * local handler or to a helper of the tool-call layer (answerApproval, grantsJson, revokeGrant,
 * jobs.list and jobs.stop). Path parts pass through decodedPart first, so a malformed percent
 * escape reaches the handler as an empty id. JSON bodies that cannot be read are answered 400
 * before anything changes. The approval listing copies each parked call's arguments through
 * withTextsCut, and the file ends by adding the agent-token routes on the same configuration.
 */
#include "console/console_routes.h"

#include "console/agent_token_routes.h"

#include "core/args.h"
#include "core/front_door.h"
#include "text/percent_decoding.h"
#include "tools/approval_answers.h"

namespace havrel {
namespace {

// Texts in the listed arguments are cut to this many bytes and "...": the
// arguments come from the page and may be huge.
constexpr size_t kListedTextBytes = 200;

// A copy of value with every text longer than kListedTextBytes cut to its
// first kListedTextBytes bytes, backed off to a whole UTF-8 character, and
// "..."; everything else as sent.
Json withTextsCut(const Json& value) {
  if (value.isString()) {
    const std::string& text = value.asString();
    if (text.size() <= kListedTextBytes) return value;
    // Example: a 300-byte text whose byte 200 is the second byte of a two-byte character backs off
    // one step to 199. It keeps 199 bytes plus "...", never half a character.
    size_t at = kListedTextBytes;
    // Continuation bytes are 10xxxxxx; a character has at most three.
    for (int back = 0; back < 3 && at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; ++back) --at;
    return Json(text.substr(0, at) + "...");
  }
  // Arrays and maps are rebuilt recursively, so texts at any depth are cut; map keys are kept
  // whole.
  if (value.isArray()) {
    JsonArray out;
    for (const Json& item : value.asArray()) out.push_back(withTextsCut(item));
    return out;
  }
  if (value.isMap()) {
    JsonMap out;
    for (const auto& [key, item] : value.asMap()) out.emplace(key, withTextsCut(item));
    return out;
  }
  return value;
}

std::string decodedPart(const std::string& part) {
  std::string decoded;
  // A part that fails to decode yields empty text instead of an error, so the route goes on with
  // an empty id rather than answering 400.
  if (!percentDecode(part, false, decoded)) return {};
  return decoded;
}

void listApprovals(ConsoleState& state, HttpResponse& res) {
  JsonArray list;
  for (const ApprovalRequest& request : state.calls.approvals.list()) {
    // The arguments are wrapped in Json to reuse the recursive cut; the stored request itself is
    // left as it was.
    Json args = withTextsCut(Json(request.args));
    JsonRecord row;
    row.add("requestId", request.id)
        .add("tool", request.tool->name)
        .add("riskLevel", std::string(riskName(request.tool->risk)))
        .add("args", std::move(args))
        .add("createdAt", steadyTimeText(state.env, request.createdAt))
        .add("expiresAt", steadyTimeText(state.env, request.createdAt + kApprovalLifetime));
    // The agent field is added only for calls that came with a named agent; otherwise it is absent
    // rather than an empty text.
    if (!request.agent.empty()) row.add("agent", request.agent);
    list.emplace_back(std::move(row));
  }
  writeJSON(res, 200, JsonMap{{"approvals", std::move(list)}});
}

void answer(ConsoleState& state, const HttpRequest& req, HttpResponse& res, const std::string& requestId) {
  JsonMap body;
  if (auto read = readJSON(req, body); !read) return writeError(res, 400, read.error().text());
  // answerApproval is given the response and writes the outcome itself; this wrapper answers only
  // for an unreadable body.
  answerApproval(state.calls, requestId, body, res);
}

void setApprovalsAt(ConsoleState& state, const HttpRequest& req, HttpResponse& res) {
  JsonMap body;
  if (auto read = readJSON(req, body); !read) return writeError(res, 400, read.error().text());
  const Json& text = arg(body, "approvalsAt");
  // A non-string value skips parsing and is rejected with the same message as an unknown name.
  std::optional<ApprovalsAt> place = text.isString() ? parseApprovalsAt(text.asString()) : std::nullopt;
  if (!place) return writeError(res, 400, "approvalsAt must be page or machine");
  if (Status saved = state.calls.config.setApprovalsAt(*place); !saved)
    return writeError(res, 500, saved.error().text());
  // The answer echoes the canonical name from approvalsAtName, not the text that was sent.
  writeJSON(res, 200, JsonMap{{"approvalsAt", std::string(approvalsAtName(*place))}});
}

// The background commands, as shell.jobs lists them.
void listJobs(ConsoleState& state, HttpResponse& res) {
  ToolResult jobs = state.calls.jobs.list();
  if (!jobs) return writeError(res, 500, jobs.error().text());
  writeJSON(res, 200, *jobs);
}

// Ends a job's process tree as shell.stop does; an unknown id is 404.
void stopJob(ConsoleState& state, const std::string& jobId, HttpResponse& res) {
  ToolResult stopped = state.calls.jobs.stop(JsonMap{{"jobId", jobId}});
  // Every stop failure is answered 404 with the job layer's error text, whatever its cause.
  if (!stopped) return writeError(res, 404, stopped.error().text());
  writeJSON(res, 200, *stopped);
}

}  // namespace

void addConsoleRoutes(RouteTable& routes, ConsoleState& state) {
  routes.add({"GET", "/console/approvals", RouteAccess::Console,
              [&state](const HttpRequest&, HttpResponse& res, const std::string&) { listApprovals(state, res); }});
  routes.add({"POST", "/console/approval/{requestId}", RouteAccess::Console,
              [&state](const HttpRequest& req, HttpResponse& res, const std::string& part) {
                answer(state, req, res, decodedPart(part));
              }});
  routes.add({"POST", "/console/emergency-stop", RouteAccess::Console,
              [&state](const HttpRequest&, HttpResponse& res, const std::string&) {
                // The emergency stop reads no body. The answer reports the status the page should
                // show next, "paused" here and "running" for resume.
                state.calls.stop.engage();
                writeJSON(res, 200, JsonMap{{"status", "paused"}});
              }});
  routes.add({"POST", "/console/resume", RouteAccess::Console,
              [&state](const HttpRequest&, HttpResponse& res, const std::string&) {
                state.calls.stop.release();
                writeJSON(res, 200, JsonMap{{"status", "running"}});
              }});
  routes.add({"GET", "/console/grants", RouteAccess::Console,
              [&state](const HttpRequest&, HttpResponse& res, const std::string&) {
                writeJSON(res, 200, grantsJson(state.calls.grants, state.env));
              }});
  routes.add({"POST", "/console/grants/{id}/revoke", RouteAccess::Console,
              [&state](const HttpRequest&, HttpResponse& res, const std::string& part) {
                revokeGrant(state.calls.grants, decodedPart(part), res);
              }});
  routes.add({"GET", "/console/jobs", RouteAccess::Console,
              [&state](const HttpRequest&, HttpResponse& res, const std::string&) { listJobs(state, res); }});
  routes.add({"POST", "/console/jobs/{jobId}/stop", RouteAccess::Console,
              [&state](const HttpRequest&, HttpResponse& res, const std::string& part) {
                stopJob(state, decodedPart(part), res);
              }});
  routes.add({"POST", "/console/settings", RouteAccess::Console,
              [&state](const HttpRequest& req, HttpResponse& res, const std::string&) {
                setApprovalsAt(state, req, res);
              }});
  // The agent-token routes are registered on state.calls.config, the same configuration the tool
  // calls hold.
  addAgentTokenRoutes(routes, state.calls.config);
}

}  // namespace havrel
