/*
 * Maps a permission mode and a tool to allow, ask or deny, and names each decision. A null tool is
 * denied in every mode. auto asks only for high-risk tools, and ask mode, like any other value,
 * defers to the tool's requiresApproval.
 */
#include "tools/permissions.h"

namespace havrel {

std::string_view decisionName(Decision decision) {
  switch (decision) {
    case Decision::Allow:
      return "allow";
    case Decision::Ask:
      return "ask";
    case Decision::Deny:
      break;
  }
  return "deny";
}

Decision permissionDecision(PermissionMode mode, const Tool* tool) {
  if (!tool) return Decision::Deny;
  switch (mode) {
    case PermissionMode::Yolo:
      return Decision::Allow;
    case PermissionMode::Auto:
      return tool->risk == Risk::High ? Decision::Ask : Decision::Allow;
    case PermissionMode::Ask:
      break;
  }
  return tool->requiresApproval() ? Decision::Ask : Decision::Allow;
}

}  // namespace havrel
