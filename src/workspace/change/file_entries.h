#pragma once
// Shared steps of the multi-file tools: reading the "files" list, walking its
// entries with their resolved paths, and the operation record of one write.
#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json.h"
#include "workspace/change/transaction_journal.h"

namespace havrel {

// The "files" array of the arguments: non-empty and at most 12 entries.
// toolName fills the too-many message ("fs.write_many supports at most 12
// files per call").
Result<const JsonArray*> fileEntries(const JsonMap& args, std::string_view toolName);

// Entry i as an object ("file %d must be an object").
Result<JsonMap> fileEntryObject(const Json& entry, size_t i);

using FileEntryVisit = std::function<Status(size_t i, const JsonMap& entry, const std::string& path)>;

// Calls visit for every entry in order, with the entry as an object ("file
// %d must be an object") and its resolved "path" ("file %d: " + the
// resolution error). A path named twice is the rejected transaction with a
// duplicate_target conflict. The first failure, visit's included, ends the
// walk and is returned.
Status forEachFileEntry(const JsonArray& files, const FileEntryVisit& visit);

// The operation writing content over file i at path, whose current bytes are
// before (nullptr: the file does not exist): hashes, sizes and copy names.
PreparedFileOperation preparedWrite(size_t i, const std::string& path, const std::string* before, std::string content);

}  // namespace havrel
