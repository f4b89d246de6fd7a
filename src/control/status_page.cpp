#include "control/status_page.h"

#include "control/template.h"
#include "core/app.h"
#include "core/handlers.h"
#include "tools/catalogue.h"

namespace havrel {

namespace resources {
extern const std::string_view status_page_html;
}

std::string pairedText(bool paired) { return paired ? "paired" : "not paired"; }

std::string pairedClass(bool paired) { return paired ? "" : "warn"; }

void statusPage(App& app, const HttpRequest&, HttpResponse& res) {
  bool paused = false;
  bool paired = false;
  std::string mode;
  {
    std::lock_guard lock(app.mu);
    paused = app.paused;
    paired = !app.config.TrustedTokens.empty();
    mode = normalizePermissionModeOrAsk(app.config.PermissionMode);
  }
  std::string toolNames;
  for (const Tool& tool : exposedTools()) {
    if (!toolNames.empty()) toolNames += ", ";
    toolNames += tool.Name;
  }
  res.setHeader("Content-Type", "text/html; charset=utf-8");
  res.status = 200;
  res.body = fillTemplate(resources::status_page_html, {
                                                           listenAddress(app.host, app.port),
                                                           htmlEscape(paused ? "paused" : "running"),
                                                           pairedClass(paired),
                                                           pairedText(paired),
                                                           htmlEscape(mode),
                                                           htmlEscape(app.dataDir),
                                                           htmlEscape(toolNames),
                                                       });
}

}  // namespace havrel
