#pragma once
// The routes of the status page and the control window: GET / (the status
// page), GET /health, and POST /control/repair and /control/quit, which only
// the bridge's own page or the control window may call. The status page
// carries the console key only when asked for without Origin or from the
// bridge's own origins.
#include "core/config_store.h"
#include "core/emergency_stop.h"
#include "core/environment.h"
#include "core/routes.h"
#include "core/settings.h"
#include "workspace/change/file_transactions.h"

namespace havrel {

// What the control routes read and change; all of it outlives the server.
struct ControlState {
  const Settings& settings;
  const ConfigStore& config;      // mode and pairing, shown
  EmergencyStop& stop;            // shown; a repair releases it
  const FileTransactions& files;  // the count of transactions recovered at start
  Environment& env;               // the other bridge processes; the process exit
  const std::string& consoleKey;  // given to the status page of the bridge's own origins only
};

void addControlRoutes(RouteTable& routes, ControlState& state);

}  // namespace havrel
