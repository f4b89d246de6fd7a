#include "main/bridge.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "control/control_window.h"
#include "control/startup_diagnostics.h"
#include "core/front_door.h"
#include "workspace/change/transaction_recovery.h"

namespace havrel {

int runBridge(App& app, const std::function<void(const std::shared_ptr<HttpListener>&)>& onListening) {
  std::string url = statusURL(app.host, app.port);
  writeStartupLog(app.dataDir, "starting " + url);
  auto listener = listenTcp(app.host, app.port);
  if (!listener) {
    std::fprintf(stderr, "%s\n", listener.error().message.c_str());
    writeStartupLog(app.dataDir, "listen failed: " + listener.error().message);
    (void)writeStartupErrorPage(app.dataDir, url, listener.error());
    showControlGUI(app.dataDir, url, "已有桥接正在运行", "端口已被占用，正在连接已有桥接控制窗口。");
    return 1;
  }
  // Asked for any free port: the Host check and the answers name the real one.
  if (app.port == "0") {
    app.port = std::to_string(boundPort(**listener));
    url = statusURL(app.host, app.port);
  }
  // Transactions a crash interrupted are finished only once the port is ours:
  // a second bridge started beside a running one stops at the bind above,
  // before it could roll back a commit still in flight.
  for (const auto& recovery : recoverInterruptedTransactions(app)) {
    if (recovery.state == "rolled_back") ++app.recoveredTransactions;
    writeStartupLog(app.dataDir, recoveryLogLine(recovery));
  }
  std::printf("Local Havrel %s listening at %s\n", kVersion, url.c_str());
  std::fflush(stdout);
  writeStartupLog(app.dataDir, "listening " + url);
  if (shouldOpenControlGUI()) {
    std::thread([dataDir = app.dataDir, url] {
      std::this_thread::sleep_for(std::chrono::milliseconds(350));
      showControlGUI(dataDir, url, "本机桥接已启动", "");
    }).detach();
  }
  if (onListening) onListening(*listener);
  auto served = serveHttp(*listener, [&app](const HttpRequest& req, HttpResponse& res) { route(app, req, res); });
  if (!served) {
    std::fprintf(stderr, "%s\n", served.error().message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace havrel
