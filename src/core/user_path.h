#pragma once
// Turns a user-supplied path into an absolute, cleaned path. No root folder
// confines the result: any path on the machine can be named.
#include <string>
#include <string_view>

#include "core/error.h"

namespace havrel {

// The platform's path rules (platform/path_rules.h) with the real home and
// working folders. Fails with "path is required" for blank input.
Result<std::string> resolveUserPath(std::string_view input);

}  // namespace havrel
