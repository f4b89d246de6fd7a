#pragma once
// The path text rules of both platforms as pure functions, built and tested
// everywhere; paths.h applies the rules of the platform it runs on.
//
// POSIX: separator '/', one root "/". Windows: separator '\\' ('/' is
// accepted as one on input), roots "C:\\" and "\\\\server\\share\\".
// The functions below take cleaned paths unless they say otherwise.
#include <string>
#include <string_view>

#include "core/error.h"

namespace havrel::platform {

// User paths. POSIX rules: trim, "~", "~/x" and "~\x" expand to the home
// folder, relative paths are taken against the working folder, the result is
// cleaned. Windows rules: as above, plus drive letters ("e:" is the root of
// drive E), backslashes, UNC paths kept. Both fail with "path is required"
// for blank input.
Result<std::string> resolvePosixPath(std::string_view input, std::string_view home, std::string_view workingFolder);
Result<std::string> resolveWindowsPath(std::string_view input, std::string_view home, std::string_view workingFolder);

// Cleaning ("." and repeated separators go, ".." removes the segment before
// it; Windows: '/' becomes '\\'). Any text is accepted.
std::string cleanPosixPath(std::string_view path);
std::string cleanWindowsPath(std::string_view path);

// a + separator + b, cleaned; b alone (cleaned) when a is empty.
std::string posixJoinPath(std::string_view a, std::string_view b);
std::string windowsJoinPath(std::string_view a, std::string_view b);

// folder + separator + name, without cleaning; no second separator after a
// folder that already ends in one (a root).
std::string posixChildPath(std::string_view folder, std::string_view name);
std::string windowsChildPath(std::string_view folder, std::string_view name);

// The folder holding the path: a root for a root and its children, "." for a
// relative path of one element.
std::string posixParentFolder(std::string_view path);
std::string windowsParentFolder(std::string_view path);

// The last element of the path (trailing separators ignored); a root itself
// for a root.
std::string_view posixFinalElement(std::string_view path);
std::string_view windowsFinalElement(std::string_view path);

}  // namespace havrel::platform
