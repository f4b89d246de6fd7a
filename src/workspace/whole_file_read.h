#pragma once
// Whole-file reads of the tools that edit, back up or preview a user's file.
// Each opens the file without blocking and takes a regular file only (links
// followed) of at most 64 MiB: a named pipe, a device or a socket is refused
// at once ("not a regular file: PATH") and a larger file before any of it is
// read ("file is larger than 64 MiB: PATH"), so no request can hang the
// bridge or fill its memory. A folder fails as "read PATH: is a directory"
// (IsAFolder); any other failure is the platform's, its kind kept.
#include <cstddef>
#include <optional>
#include <string>

#include "core/error.h"

namespace havrel {

inline constexpr size_t kMaxWholeFileBytes = size_t{64} << 20;

Result<std::string> readWholeUserFile(const std::string& path);

// As readWholeUserFile; nullopt when nothing is at the path (NotFound).
Result<std::optional<std::string>> readUserFileIfPresent(const std::string& path);

}  // namespace havrel
