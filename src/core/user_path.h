#pragma once
// Turns a user-supplied path into an absolute, cleaned path. No root folder
// confines the result: any path on the machine can be named.
#include <string>
#include <string_view>

#include "core/error.h"

namespace havrel {

// The platform's rules with the real home and working folders. Fails with
// "path is required" for blank input.
Result<std::string> resolveUserPath(std::string_view input);

// POSIX rules: trim, "~", "~/x" and "~\x" expand to the home folder, relative
// paths are taken against the working folder, the result is cleaned.
Result<std::string> resolvePosixPath(std::string_view input, std::string_view home, std::string_view workingFolder);

// Windows rules: as above, plus drive letters ("e:" is the root of drive E),
// backslashes, UNC paths kept.
Result<std::string> resolveWindowsPath(std::string_view input, std::string_view home, std::string_view workingFolder);

// Cleaning with POSIX and Windows rules ("." and repeated separators go, ".."
// removes the segment before it).
std::string cleanPosixPath(std::string_view path);
std::string cleanWindowsPath(std::string_view path);

}  // namespace havrel
