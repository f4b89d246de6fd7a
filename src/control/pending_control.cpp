// Control-window, repair and quit pieces not built yet: the window does
// nothing, the routes answer 404.
#include "control/control_window.h"
#include "core/front_door.h"
#include "core/handlers.h"

namespace havrel {

bool shouldOpenControlGUI() { return false; }
void showControlGUI(const std::string&, const std::string&, const std::string&, const std::string&) {}

void repairBridge(App&, const HttpRequest&, HttpResponse& res) { writeError(res, 404, "Not found"); }
void quitBridge(App&, const HttpRequest&, HttpResponse& res) { writeError(res, 404, "Not found"); }

}  // namespace havrel
