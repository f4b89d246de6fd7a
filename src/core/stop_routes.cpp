#include "core/stop_routes.h"

#include "core/front_door.h"

namespace havrel {

void addStopRoutes(RouteTable& routes, EmergencyStop& stop) {
  routes.add({"POST", "/emergency-stop", RouteAccess::Paired,
              [&stop](const HttpRequest&, HttpResponse& res, const std::string&) {
                stop.engage();
                writeJSON(res, 200, JsonMap{{"status", "paused"}});
              }});
  routes.add(
      {"POST", "/uninstall/open", RouteAccess::Paired, [](const HttpRequest&, HttpResponse& res, const std::string&) {
         writeJSON(res, 200, JsonMap{{"opened", true}});
       }});
}

}  // namespace havrel
