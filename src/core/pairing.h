#pragma once
// Pairing: a page receives a bearer token once; only its keyed digest is kept.
#include "core/config_store.h"
#include "core/http.h"
#include "core/routes.h"

namespace havrel {

// Whether the request carries a paired token ("Authorization: Bearer
// <token>", else the "token" query parameter).
bool isPairedRequest(const ConfigStore& config, const HttpRequest& req);

// POST /pair/start: a fresh token, which replaces every earlier pairing.
void addPairingRoutes(RouteTable& routes, ConfigStore& config);

}  // namespace havrel
