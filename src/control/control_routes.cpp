/*
 * Serves the status page, the health report and the two control actions from a ControlState. The
 * page is a template filled with nine positional values, the console key among them only for
 * requests with no Origin or an own-page origin. Health reports the running state as JSON with one
 * entry per published tool. Repair stops other bridge processes and releases the emergency stop.
 * Quit answers first, then ends the process from a detached thread.
 */
#include "control/control_routes.h"

#include <chrono>
#include <thread>

#include "control/repair.h"
#include "control/startup_diagnostics.h"
#include "control/status_page.h"
#include "control/template.h"
#include "core/front_door.h"
#include "platform/system.h"
#include "tools/registry.h"

namespace havrel {

namespace resources {
extern const std::string_view status_page_html;
}

namespace {

void statusPage(const ControlState& state, const HttpRequest& req, HttpResponse& res) {
  std::string origin = req.header("Origin");
  // A request without any Origin header is treated like the bridge's own page, so it also receives
  // the console key.
  bool ownPage = origin.empty() || isOwnPageOrigin(state.settings, origin);
  bool paused = state.stop.engaged();
  bool paired = state.config.paired();
  std::string_view mode = permissionModeName(state.config.mode());
  std::string toolNames;
  // Tool names are joined with ", " into one text that is escaped below; for example, tools a and
  // b give "a, b".
  for (const Tool* tool : publishedTools()) {
    if (!toolNames.empty()) toolNames += ", ";
    toolNames += tool->name;
  }
  res.setHeader("Content-Type", "text/html; charset=utf-8");
  // The page answers approvals: no other page may frame it and steer the
  // person's clicks onto its buttons.
  res.setHeader("X-Frame-Options", "DENY");
  res.setHeader("Content-Security-Policy", "frame-ancestors 'none'");
  res.status = 200;
  // The values are positional: the Nth entry replaces {{N}} in the page, so reordering this list
  // moves values into the wrong places. The address and the two pairing texts go in unescaped.
  res.body = fillTemplate(resources::status_page_html, {
                                                           listenAddress(state.settings.host, state.settings.port),
                                                           htmlEscape(paused ? "paused" : "running"),
                                                           pairedClass(paired),
                                                           pairedText(paired),
                                                           htmlEscape(mode),
                                                           htmlEscape(state.settings.dataDir),
                                                           htmlEscape(toolNames),
                                                           htmlEscape(ownPage ? state.consoleKey : ""),
                                                           htmlEscape(approvalsAtName(state.config.approvalsAt())),
                                                       });
}

// Whether a bridge runs here, is paired, and what it offers.
void health(const ControlState& state, HttpResponse& res) {
  JsonArray capabilities;
  for (const Tool* tool : publishedTools()) {
    JsonMap capability;
    capability["name"] = tool->name;
    capability["riskLevel"] = std::string(riskName(tool->risk));
    capability["requiresApproval"] = tool->requiresApproval();
    capabilities.emplace_back(std::move(capability));
  }
  writeJSON(res, 200,
            JsonMap{
                {"ok", true},
                {"version", kVersion},
                {"status", state.stop.engaged() ? "paused" : "running"},
                {"permissionMode", std::string(permissionModeName(state.config.mode()))},
                {"approvalsAt", std::string(approvalsAtName(state.config.approvalsAt()))},
                {"paired", state.config.paired()},
                {"capabilities", std::move(capabilities)},
                {"dataDir", state.settings.dataDir},
                {"recoveredTransactions", state.files.recovered.load()},
            });
}

void repairBridge(ControlState& state, HttpResponse& res) {
  // Cleanup failures never stop the repair; they only show up in report.detail.
  CleanupReport report = stopOtherBridgeProcesses(state.env);
  // The release happens whatever the cleanup reported, so after a repair this bridge is no longer
  // paused.
  state.stop.release();
  std::string url = statusURL(state.settings.host, state.settings.port);
  // The log line reads like "repair requested: stopped=1 detail=pid 42 stopped".
  writeStartupLog(state.settings.dataDir,
                  "repair requested: stopped=" + std::to_string(report.stopped) + " detail=" + report.detail);
  JsonMap answer;
  answer["ok"] = Json(true);
  answer["currentPid"] = Json(platform::currentProcessId());
  answer["stoppedProcesses"] = Json(report.stopped);
  answer["controlGui"] = Json("current");
  answer["browserAccess"] = Json("current");
  answer["detail"] = Json(report.detail);
  answer["statusUrl"] = Json(url);
  writeJSON(res, 200, Json(std::move(answer)));
}

void quitBridge(ControlState& state, HttpResponse& res) {
  writeStartupLog(state.settings.dataDir, "quit requested from local control page");
  // writeJSON only fills res. The response reaches the client after the handler returns, and the
  // 200 ms sleep gives the server that time before exitProcess.
  writeJSON(res, 200, Json(JsonMap{{"closing", Json(true)}}));
  // The answer goes out first; the process ends a moment later without any
  // orderly shutdown.
  std::thread([&env = state.env] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    env.exitProcess(0);
  }).detach();
}

}  // namespace

void addControlRoutes(RouteTable& routes, ControlState& state) {
  // / and /health are Open. Repair and quit are OwnPage, so the front door checks the caller
  // before these handlers run.
  routes.add({"GET", "/", RouteAccess::Open,
              [&state](const HttpRequest& req, HttpResponse& res, const std::string&) { statusPage(state, req, res); }});
  routes.add({"GET", "/health", RouteAccess::Open,
              [&state](const HttpRequest&, HttpResponse& res, const std::string&) { health(state, res); }});
  routes.add({"POST", "/control/repair", RouteAccess::OwnPage,
              [&state](const HttpRequest&, HttpResponse& res, const std::string&) { repairBridge(state, res); }});
  routes.add({"POST", "/control/quit", RouteAccess::OwnPage,
              [&state](const HttpRequest&, HttpResponse& res, const std::string&) { quitBridge(state, res); }});
}

}  // namespace havrel
