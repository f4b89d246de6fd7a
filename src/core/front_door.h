#pragma once
// The one handler of every request: security headers, pre-flights, the
// Host, local-caller and origin guards, the pairing check, and dispatch
// through the route table. Also the JSON conventions of the API.
#include <optional>
#include <string>

#include "core/config_store.h"
#include "core/http.h"
#include "core/json.h"
#include "core/routes.h"
#include "core/settings.h"

namespace havrel {

// What the front door reads: all of it outlives the server.
struct FrontDoor {
  const Settings& settings;
  const ConfigStore& config;  // the paired tokens
  const RouteTable& routes;
  // Drawn at start, held in memory only: the X-Havrel-Console header that
  // Console routes ask for. Never logged, stored or sent to a paired page.
  const std::string& consoleKey;
};

// The text every refused Console request gets with 403.
inline constexpr const char* kConsoleOnlyMessage = "Console requests come from the status page only.";

// The text every Agent request without a valid agent token gets with 401.
inline constexpr const char* kAgentTokenMessage = "An agent token from the status page is required.";

// The name of the agent whose token the request carries in "Authorization:
// Bearer <token>"; nullopt without one. A pairing token names no agent.
std::optional<std::string> requestAgent(const ConfigStore& config, const HttpRequest& req);

void route(const FrontDoor& door, const HttpRequest& req, HttpResponse& res);

// Sets the seven headers every answer carries.
void securityHeaders(const Settings& settings, HttpResponse& res, const std::string& origin);

// Empty origin, a loopback host ("127.0.0.1", "localhost", "::1"), or exactly
// scheme://host[:port] of a trusted origin.
bool originAllowed(const Settings& settings, const std::string& origin);

// The status page's own origins: "http://" with "127.0.0.1", "localhost",
// "[::1]" or the configured listening host, and the listening port.
bool isOwnPageOrigin(const Settings& settings, const std::string& origin);

// The Host header names the bridge itself: "127.0.0.1", "localhost", "[::1]"
// or the configured listening host (letter case ignored), with the listening
// port ("80" when the port is left out).
bool hostAllowed(const Settings& settings, std::string_view host);

// The connection's remote address is a loopback address.
bool isLocal(const HttpRequest& req);

// Decodes the body into target: a body over 1 MiB is "Request too large", an
// empty or blank body leaves target untouched, anything but a JSON object (or
// null) is "Invalid JSON".
Status readJSON(const HttpRequest& req, JsonMap& target);

// JSON answer, two-space indented, "application/json; charset=utf-8".
void writeJSON(HttpResponse& res, int status, const Json& payload);

// {"error": message} with the status.
void writeError(HttpResponse& res, int status, const std::string& message);

}  // namespace havrel
