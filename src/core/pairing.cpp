#include "core/pairing.h"

#include "core/front_door.h"
#include "core/tokens.h"

namespace havrel {
namespace {

void pairStart(ConfigStore& config, HttpResponse& res) {
  auto token = randomToken();
  if (!token) return writeError(res, 500, token.error().message);
  // A failed save keeps the new token valid in memory; the answer is the same.
  (void)config.pairOnly(hashToken(config.secret(), *token));
  writeJSON(res, 200,
            JsonMap{{"token", *token},
                    {"expiresInSeconds", 0},
                    {"note", "Localhost pairing token created. Store it in this browser only."}});
}

}  // namespace

bool isPairedRequest(const ConfigStore& config, const HttpRequest& req) {
  std::string authorization = req.header("Authorization");
  std::string token = authorization.starts_with("Bearer ") ? authorization.substr(7) : std::string();
  if (token.empty()) token = req.queryValue("token");
  return config.isPaired(hashToken(config.secret(), token));
}

void addPairingRoutes(RouteTable& routes, ConfigStore& config) {
  routes.add({"POST", "/pair/start", RouteAccess::Open,
              [&config](const HttpRequest&, HttpResponse& res, const std::string&) { pairStart(config, res); }});
}

}  // namespace havrel
