#pragma once
// Parent folders, folder listings and capped reads. Errors read
// "<op> <path>: <system text>", e.g. "open /x/y: no such file or directory".
#include <string>
#include <vector>

#include "core/error.h"

namespace havrel::platform {

// The folder that holds the path (a cleaned absolute path); the root is its
// own parent.
std::string parentFolder(const std::string& path);

// Names of the folder's entries sorted in byte order, "." and ".." left out.
Result<std::vector<std::string>> folderEntryNames(const std::string& path);

// At most maxBytes bytes from the start of the file; a caller that asks for
// one byte more than it accepts learns whether the file is larger.
Result<std::string> readFilePrefix(const std::string& path, size_t maxBytes);

}  // namespace havrel::platform
