// GET /health: whether a bridge runs here, is paired, and what it offers.
#include "core/front_door.h"
#include "core/handlers.h"
#include "tools/catalogue.h"

namespace havrel {

void health(App& app, const HttpRequest&, HttpResponse& res) {
  bool paused = false;
  bool paired = false;
  std::string storedMode;
  {
    // The lock covers only copying the three shared fields; listing the tools and building the
    // JSON run unlocked.
    std::lock_guard lock(app.mu);
    paused = app.paused;
    // The bridge counts as paired when at least one trusted token is stored.
    paired = !app.config.TrustedTokens.empty();
    storedMode = app.config.PermissionMode;
  }
  JsonArray capabilities;
  for (const Tool& tool : exposedTools()) {
    JsonMap capability;
    capability["name"] = tool.Name;
    capability["riskLevel"] = tool.RiskLevel;
    capability["requiresApproval"] = tool.RequiresApproval;
    capabilities.emplace_back(std::move(capability));
  }
  writeJSON(res, 200,
            JsonMap{
                {"ok", true},
                {"version", kVersion},
                {"status", paused ? "paused" : "running"},
                {"permissionMode", normalizePermissionModeOrAsk(storedMode)},
                {"paired", paired},
                {"capabilities", std::move(capabilities)},
                {"dataDir", app.dataDir},
                {"recoveredTransactions", app.recoveredTransactions.load()},
            });
}

}  // namespace havrel
