// POSIX path rules (path_rules.h).
#include "platform/paths.h"

#include "platform/path_rules.h"

namespace havrel::platform {

// Each function forwards to the POSIX variant of the shared path rules, so paths here use '/' and
// POSIX resolution.
char pathSeparator() { return '/'; }

std::string joinPath(const std::string& a, const std::string& b) { return posixJoinPath(a, b); }

std::string childPath(std::string_view folder, std::string_view name) { return posixChildPath(folder, name); }

std::string_view finalElement(std::string_view path) { return posixFinalElement(path); }

std::string parentFolder(std::string_view path) { return posixParentFolder(path); }

Result<std::string> resolvePath(std::string_view input, std::string_view home, std::string_view workingFolder) {
  return resolvePosixPath(input, home, workingFolder);
}

}  // namespace havrel::platform
