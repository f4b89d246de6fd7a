/*
 * Serves the three agent-token routes over a ConfigStore. mint reads a JSON name, checks it with
 * validAgentName, draws a random token and gives the store only the token's keyed hash and a
 * creation time. list reports names and times without any token material. revoke percent-decodes
 * the path part and asks the store to drop that name. Store errors answer 500, while a false
 * result from the store means a taken name (409) or an unknown one (404).
 */
#include "console/agent_token_routes.h"

#include "core/args.h"
#include "core/front_door.h"
#include "core/time_text.h"
#include "core/tokens.h"
#include "text/percent_decoding.h"

namespace havrel {
namespace {

void mint(ConfigStore& config, const HttpRequest& req, HttpResponse& res) {
  JsonMap body;
  if (auto read = readJSON(req, body); !read) return writeError(res, 400, read.error().text());
  const Json& name = arg(body, "name");
  if (!name.isString() || !validAgentName(name.asString()))
    return writeError(res, 400, "name must be 1 to 64 letters, digits, -, _ or .");
  auto token = randomToken();
  if (!token) return writeError(res, 500, token.error().text());
  // Only the digest of the token under config.secret() goes into the store; *token itself is kept
  // just for the answer below.
  AgentToken agent{name.asString(), hashToken(config.secret(), *token), nowISO()};
  // createdAt is copied out first because agent is moved into the store on the next line and can
  // no longer be read.
  std::string createdAt = agent.CreatedAt;
  auto added = config.addAgentToken(std::move(agent));
  if (!added) return writeError(res, 500, added.error().text());
  // The outer error was a store failure; an inner false is answered as the name already being in
  // use.
  if (!*added) return writeError(res, 409, "An agent named " + name.asString() + " already has a token.");
  JsonRecord answer;
  answer.add("name", name.asString()).add("token", *token).add("createdAt", createdAt);
  writeJSON(res, 201, answer);
}

void list(const ConfigStore& config, HttpResponse& res) {
  JsonArray agents;
  for (const AgentToken& agent : config.agentTokens()) {
    JsonRecord row;
    row.add("name", agent.Name).add("createdAt", agent.CreatedAt);
    agents.emplace_back(std::move(row));
  }
  writeJSON(res, 200, JsonMap{{"agentTokens", std::move(agents)}});
}

void revoke(ConfigStore& config, const std::string& part, HttpResponse& res) {
  std::string name;
  // A part that fails to decode is looked up as the empty name rather than answered with 400.
  // validAgentName never admits an empty name at minting.
  if (!percentDecode(part, false, name)) name.clear();
  auto revoked = config.revokeAgentToken(name);
  if (!revoked) return writeError(res, 500, revoked.error().text());
  if (!*revoked) return writeError(res, 404, "No agent token has that name.");
  writeJSON(res, 200, JsonMap{{"revoked", name}});
}

}  // namespace

bool validAgentName(std::string_view name) {
  // Length is counted in bytes. Any non-ASCII byte fails the check below, so a name that passes
  // has as many characters as bytes.
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                   c == '_' || c == '.';
    if (!allowed) return false;
  }
  return true;
}

void addAgentTokenRoutes(RouteTable& routes, ConfigStore& config) {
  routes.add({"POST", "/console/agent-tokens", RouteAccess::Console,
              [&config](const HttpRequest& req, HttpResponse& res, const std::string&) { mint(config, req, res); }});
  routes.add({"GET", "/console/agent-tokens", RouteAccess::Console,
              [&config](const HttpRequest&, HttpResponse& res, const std::string&) { list(config, res); }});
  routes.add({"POST", "/console/agent-tokens/{name}/revoke", RouteAccess::Console,
              [&config](const HttpRequest&, HttpResponse& res, const std::string& part) {
                revoke(config, part, res);
              }});
}

}  // namespace havrel
