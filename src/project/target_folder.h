#pragma once
// The folder that a project tool's "path" argument (default ".") names.
#include <string>

#include "core/error.h"
#include "core/json.h"

namespace havrel {

// The resolved path when it is a folder, otherwise the folder holding it;
// fails when the path cannot be resolved or does not exist.
Result<std::string> targetFolder(const JsonMap& args);

}  // namespace havrel
