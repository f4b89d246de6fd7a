// Windows path rules (path_rules.h).
#include "platform/paths.h"

#include "platform/path_rules.h"

namespace havrel::platform {

// Each function below forwards unchanged to its Windows rule from path_rules.h; the separator is
// the backslash.
char pathSeparator() { return '\\'; }

std::string joinPath(const std::string& a, const std::string& b) { return windowsJoinPath(a, b); }

std::string childPath(std::string_view folder, std::string_view name) { return windowsChildPath(folder, name); }

std::string_view finalElement(std::string_view path) { return windowsFinalElement(path); }

std::string parentFolder(std::string_view path) { return windowsParentFolder(path); }

// Failures from resolveWindowsPath reach the caller as they are.
Result<std::string> resolvePath(std::string_view input, std::string_view home, std::string_view workingFolder) {
  return resolveWindowsPath(input, home, workingFolder);
}

}  // namespace havrel::platform
