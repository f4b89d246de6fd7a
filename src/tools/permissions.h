#pragma once
// The decision for a tool call in a permission mode.
#include <string_view>

#include "core/permission_mode.h"
#include "tools/registry.h"

namespace havrel {

enum class Decision { Allow, Ask, Deny };

// "allow", "ask" or "deny".
std::string_view decisionName(Decision decision);

// "yolo" allows every tool; "auto" asks for high-risk ones; "ask" asks for
// everything above low risk. No tool (a name outside the registry): deny.
Decision permissionDecision(PermissionMode mode, const Tool* tool);

}  // namespace havrel
