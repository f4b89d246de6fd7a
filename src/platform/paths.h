#pragma once
// Path text of this platform: separator, joining, parent and final element,
// and the rules that turn a user's path into an absolute, cleaned one. The
// rules of both platforms are pure text (path_rules.h); this picks one.
#include <string>
#include <string_view>

#include "core/error.h"

namespace havrel::platform {

// '/' on POSIX systems, '\\' on Windows.
char pathSeparator();

// Joins two path pieces with the separator and cleans the result.
std::string joinPath(const std::string& a, const std::string& b);
// folder + separator + name; folder is a cleaned absolute path.
std::string childPath(std::string_view folder, std::string_view name);
// The final element of a cleaned path (the root itself for a root).
std::string_view finalElement(std::string_view path);
// The folder holding a cleaned path (a root for a root and its children).
std::string parentFolder(std::string_view path);

// The platform's user-path rules (path_rules.h) against the given home and
// working folders. Fails with "path is required" for blank input.
Result<std::string> resolvePath(std::string_view input, std::string_view home, std::string_view workingFolder);

}  // namespace havrel::platform
