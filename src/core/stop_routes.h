#pragma once
// The two routes the front door answers itself: the emergency stop and the
// uninstall acknowledgement.
#include "core/emergency_stop.h"
#include "core/routes.h"

namespace havrel {

// POST /emergency-stop engages the stop ({"status": "paused"}); POST
// /uninstall/open answers {"opened": true} and does nothing else. Both need
// a paired token.
void addStopRoutes(RouteTable& routes, EmergencyStop& stop);

}  // namespace havrel
