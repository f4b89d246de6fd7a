#include "control/repair.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "control/startup_diagnostics.h"
#include "core/front_door.h"
#include "core/handlers.h"
#include "platform/bridge_processes.h"
#include "platform/system.h"

namespace havrel {

CleanupReport stopOtherBridgeProcesses(const BridgeProcessOps& ops) {
  auto ids = ops.list();
  if (!ids) return {0, ids.error().message};
  CleanupReport report;
  for (int id : *ids) {
    if (!report.detail.empty()) report.detail += "; ";
    auto killed = ops.kill(id);
    if (killed) {
      ++report.stopped;
      report.detail += "pid " + std::to_string(id) + " stopped";
    } else {
      report.detail += "pid " + std::to_string(id) + " kill failed: " + killed.error().message;
    }
  }
  if (report.detail.empty()) report.detail = "no other bridge process found";
  return report;
}

namespace {

std::mutex opsMu;
BridgeProcessOps repairOps;  // guarded by opsMu; empty: the platform's

}  // namespace

void setRepairProcessOps(BridgeProcessOps ops) {
  std::lock_guard lock(opsMu);
  repairOps = std::move(ops);
}

CleanupReport stopOtherBridgeProcesses() {
  const int self = platform::currentProcessId();
  return stopOtherBridgeProcesses({[self] { return platform::otherBridgeProcesses(self); }, platform::killProcess});
}

void repairBridge(App& app, const HttpRequest&, HttpResponse& res) {
  BridgeProcessOps ops;
  {
    std::lock_guard lock(opsMu);
    ops = repairOps;
  }
  CleanupReport report = ops.list && ops.kill ? stopOtherBridgeProcesses(ops) : stopOtherBridgeProcesses();
  {
    std::lock_guard lock(app.mu);
    app.paused = false;
  }
  std::string url = statusURL(app.host, app.port);
  writeStartupLog(app.dataDir,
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

void quitBridge(App& app, const HttpRequest&, HttpResponse& res) {
  writeStartupLog(app.dataDir, "quit requested from local control page");
  writeJSON(res, 200, Json(JsonMap{{"closing", Json(true)}}));
  // The answer goes out first; the process ends a moment later without any
  // orderly shutdown.
  std::thread([exitProcess = app.exitProcess] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (exitProcess) {
      exitProcess(0);
    } else {
      std::_Exit(0);
    }
  }).detach();
}

}  // namespace havrel
