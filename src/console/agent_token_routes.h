#pragma once
// Agent tokens, minted and revoked at the machine: each lets one named agent
// (an editor, a command-line client) reach /mcp. Only the keyed digest is
// stored; the token itself is shown once, in the answer that mints it.
#include <string_view>

#include "core/config_store.h"
#include "core/routes.h"

namespace havrel {

// 1..64 characters, each a letter, digit, "-", "_" or ".".
bool validAgentName(std::string_view name);

// POST /console/agent-tokens {"name"} -> 201 {"name", "token", "createdAt"}
// (400 for a bad name, 409 when the name is taken), GET
// /console/agent-tokens -> {"agentTokens": [{"name", "createdAt"}]}, and
// POST /console/agent-tokens/{name}/revoke -> {"revoked": name} or 404. All
// RouteAccess::Console.
void addAgentTokenRoutes(RouteTable& routes, ConfigStore& config);

}  // namespace havrel
