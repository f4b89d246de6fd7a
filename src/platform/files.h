#pragma once
// Whole-file reads and writes and folder creation. Errors read
// "<op> <path>: <system text>", e.g. "open /x/y: no such file or directory";
// those of a missing path are marked for isNotFound (file_ops.h).
#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace havrel::platform {

// Creates the folder and all missing parents with the given permission bits.
// Succeeds when the folder already exists. created, when given, is called
// with each folder made, outermost first; its failure ends the call.
Status makeFolders(const std::string& path, unsigned mode,
                   const std::function<Status(const std::string&)>& created = {});

// Reads the whole file.
Result<std::string> readWholeFile(const std::string& path);

// Creates or truncates the file in place with the given permission bits (for
// a new file) and writes the bytes.
Status writeWholeFile(const std::string& path, std::string_view bytes, unsigned mode);

// Opens the file for appending (creating it with the given bits) and writes
// the bytes in one call.
Status appendToFile(const std::string& path, std::string_view bytes, unsigned mode);

// Joins two path pieces with the platform's separator and cleans the result.
std::string joinPath(const std::string& a, const std::string& b);

}  // namespace havrel::platform
