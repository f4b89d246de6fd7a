#pragma once
// Shared steps of the multi-file tools: reading the "files" list and turning
// one entry's path into its resolved form.
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json.h"

namespace havrel {

// The "files" array of the arguments: non-empty and at most 12 entries.
// toolName fills the too-many message ("fs.write_many supports at most 12
// files per call").
Result<const JsonArray*> fileEntries(const JsonMap& args, std::string_view toolName);

// Entry i as an object ("file %d must be an object").
Result<JsonMap> fileEntryObject(const Json& entry, size_t i);

// The entry's resolved "path" ("file %d: " + the resolution error).
Result<std::string> fileEntryPath(const JsonMap& entry, size_t i);

}  // namespace havrel
