#include "core/permission_mode.h"

#include <string>

#include "text/plain_text.h"

namespace havrel {

std::optional<PermissionMode> parsePermissionMode(std::string_view text) {
  std::string mode = asciiLower(trimSpace(text));
  std::string dashed = mode;
  for (char& c : dashed)
    if (c == ' ' || c == '_') c = '-';
  if (mode == "yolo" || mode == "full" || mode.find("完全访问") != std::string::npos ||
      dashed.find("full-access") != std::string::npos || mode.find("unrestricted") != std::string::npos)
    return PermissionMode::Yolo;
  if (mode == "ask" || mode == "manual" || mode == "prompt" || mode == "confirm") return PermissionMode::Ask;
  if (mode == "auto" || mode == "automatic") return PermissionMode::Auto;
  return std::nullopt;
}

std::string_view permissionModeName(PermissionMode mode) {
  switch (mode) {
    case PermissionMode::Auto:
      return "auto";
    case PermissionMode::Yolo:
      return "yolo";
    case PermissionMode::Ask:
      break;
  }
  return "ask";
}

}  // namespace havrel
