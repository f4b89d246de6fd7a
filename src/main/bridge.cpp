#include "main/bridge.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "chat/chat.h"
#include "control/control_window.h"
#include "control/startup_diagnostics.h"
#include "core/pairing.h"
#include "core/stop_routes.h"
#include "core/tokens.h"
#include "machine/job_routes.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/running_processes.h"
#include "workspace/change/transaction_recovery.h"

namespace havrel {

Bridge::Bridge(Settings fixed, Environment& environment)
    : settings(std::move(fixed)),
      env(environment),
      config(settings.configPath, settings.dataDir),
      approvals(env),
      outcomes(env),
      grants(env),
      consoleKey(randomId(43)),
      files(settings.dataDir),
      jobs(env, &stop),
      tools{settings, config, stop, approvals, files, outcomes, grants, jobs, {}},
      quitting(env, jobs),
      control{settings, config, stop, files, quitting, consoleKey},
      console{tools, env},
      mcp(tools, env),
      door{settings, config, routes, consoleKey} {
  addControlRoutes(routes, control);
  addPairingRoutes(routes, config);
  addToolRoutes(routes, tools);
  addStopRoutes(routes, stop);
  addChatRoutes(routes, tools, sessions);
  addConsoleRoutes(routes, console);
  addJobRoutes(routes, jobs);
  addMcpRoutes(routes, mcp);
  // Besides refusing new calls, the stop ends what runs: every job, every
  // child process of a call under way, every standing permission, and every
  // agent's wait for an approval.
  stop.onEngage([this] {
    platform::endRunningProcesses();
    jobs.endAll();
    grants.clear();
    outcomes.wakeWaiters();
  });
  stop.onRelease([] { platform::allowNewProcesses(); });
}

Bridge::~Bridge() {
  if (stop.engaged()) platform::allowNewProcesses();
}

Result<std::unique_ptr<Bridge>> openBridge(Environment& env) {
  auto bridge = std::make_unique<Bridge>(settingsFromEnvironment(), env);
  std::string sessionsFolder = platform::joinPath(bridge->settings.dataDir, "sessions");
  if (auto made = platform::makeFolders(sessionsFolder, platform::Access::Shared); !made)
    return std::unexpected(made.error());
  if (auto loaded = bridge->config.load(); !loaded) return std::unexpected(loaded.error());
  return bridge;
}

int runBridge(Bridge& bridge, const std::function<void(const std::shared_ptr<HttpListener>&)>& onListening) {
  Settings& settings = bridge.settings;
  std::string url = statusURL(settings.host, settings.port);
  writeStartupLog(settings.dataDir, "starting " + url);
  auto listener = listenTcp(settings.host, settings.port);
  if (!listener) {
    std::fprintf(stderr, "%s\n", listener.error().message.c_str());
    writeStartupLog(settings.dataDir, "listen failed: " + listener.error().message);
    (void)writeStartupErrorPage(settings.dataDir, url, listener.error());
    showControlGUI(settings.dataDir, url, "已有桥接正在运行", "端口已被占用，正在连接已有桥接控制窗口。");
    return 1;
  }
  // Asked for any free port: the Host check and the answers name the real one.
  if (settings.port == "0") {
    settings.port = std::to_string(boundPort(**listener));
    url = statusURL(settings.host, settings.port);
  }
  // Transactions a crash interrupted are finished only once the port is ours:
  // a second bridge started beside a running one stops at the bind above,
  // before it could roll back a commit still in flight.
  for (const auto& recovery : recoverInterruptedTransactions(bridge.files)) {
    if (recovery.state == TransactionState::RolledBack) ++bridge.files.recovered;
    writeStartupLog(settings.dataDir, recoveryLogLine(recovery));
  }
  std::printf("Local Havrel %s listening at %s\n", kVersion, url.c_str());
  std::fflush(stdout);
  writeStartupLog(settings.dataDir, "listening " + url);
  if (shouldOpenControlGUI()) {
    std::thread([dataDir = settings.dataDir, url] {
      std::this_thread::sleep_for(std::chrono::milliseconds(350));
      showControlGUI(dataDir, url, "本机桥接已启动", "");
    }).detach();
  }
  if (onListening) onListening(*listener);
  const FrontDoor& door = bridge.door;
  auto served = serveHttp(*listener, [&door](const HttpRequest& req, HttpResponse& res) { route(door, req, res); });
  if (!served) {
    std::fprintf(stderr, "%s\n", served.error().message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace havrel
