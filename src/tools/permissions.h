#pragma once
// Permission modes and the decision for a tool call: "allow" or "ask"
// ("deny" only for names outside the catalogue).
#include <string>
#include <string_view>

#include "core/app.h"

namespace havrel {

// The stored mode, normalised ("ask" when unrecognised). Takes app.mu.
std::string currentMode(App& app);

std::string permissionDecision(App& app, const Tool& tool);

// "deny" when the name is not in the catalogue, else permissionDecision.
std::string permissionDecisionMust(App& app, std::string_view name);

}  // namespace havrel
