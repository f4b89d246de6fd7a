#include "tools/permissions.h"

#include "core/args.h"
#include "core/front_door.h"
#include "core/handlers.h"
#include "tools/catalogue.h"

namespace havrel {

std::string currentMode(App& app) {
  std::lock_guard lock(app.mu);
  return normalizePermissionModeOrAsk(app.config.PermissionMode);
}

std::string permissionDecision(App& app, const Tool& tool) {
  std::string mode = currentMode(app);
  if (mode == "yolo") return tool.AllowedInYolo ? "allow" : "ask";
  if (mode == "auto") return tool.RiskLevel == "high" ? "ask" : "allow";
  return tool.RequiresApproval || tool.RiskLevel != "low" ? "ask" : "allow";
}

std::string permissionDecisionMust(App& app, std::string_view name) {
  auto tool = findTool(name);
  if (!tool) return "deny";
  return permissionDecision(app, *tool);
}

void setPermission(App& app, const HttpRequest& req, HttpResponse& res) {
  JsonMap body;
  if (auto read = readJSON(req, body); !read) return writeError(res, 400, read.error().text());
  // stringValue turns a boolean true into "true", which names no mode.
  std::string mode = normalizePermissionMode(stringValue(arg(body, "mode")));
  if (mode.empty())
    return writeError(res, 400,
                      "mode must be ask, auto, yolo, full-access, danger-full-access, unrestricted, or 完全访问");
  size_t cleared = 0;
  Status saved;
  {
    std::lock_guard lock(app.mu);
    app.config.PermissionMode = mode;
    // Nothing waits for consent once every tool may run freely.
    if (mode == "yolo" && !app.approvals.empty()) {
      cleared = app.approvals.size();
      app.approvals = {};
    }
    saved = saveConfigLocked(app);
  }
  // A failed save keeps the new mode and the dropped approvals in memory.
  if (!saved) return writeError(res, 500, saved.error().text());
  writeJSON(res, 200, JsonMap{{"permissionMode", mode}, {"clearedApprovals", cleared}});
}

}  // namespace havrel
