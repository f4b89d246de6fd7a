#pragma once
// The permission modes: "ask" parks every call above low risk for the user's
// answer, "auto" parks only high-risk calls, "yolo" runs everything.
#include <optional>
#include <string_view>

namespace havrel {

enum class PermissionMode { Ask, Auto, Yolo };

// The mode a text names, leniently: "yolo", "full", "unrestricted", anything
// with "full-access" (spaces and underscores read as dashes) or "完全访问"
// name yolo; "ask", "manual", "prompt", "confirm" name ask; "auto",
// "automatic" name auto (letter case and surrounding space ignored).
std::optional<PermissionMode> parsePermissionMode(std::string_view text);

// The mode's own name: "ask", "auto" or "yolo".
std::string_view permissionModeName(PermissionMode mode);

}  // namespace havrel
