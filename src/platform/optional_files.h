#pragma once
// File operations that tell a missing file apart from a failure. "Missing"
// means the file or one of its parent folders does not exist.
#include <optional>
#include <string>

#include "core/error.h"

namespace havrel::platform {

// The whole content, or nullopt when the file is missing.
Result<std::optional<std::string>> readFileIfPresent(const std::string& path);

// Removes a file; false when it was already missing.
Result<bool> removeFileIfPresent(const std::string& path);

// Renames from onto to (replacing to atomically); false when from is missing.
Result<bool> renameIfPresent(const std::string& from, const std::string& to);

}  // namespace havrel::platform
