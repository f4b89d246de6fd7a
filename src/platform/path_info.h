#pragma once
// File information, folder listings and capped reads. Errors read
// "<op> <path>: <system text>", e.g. "stat /x/y: no such file or directory".
#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"

namespace havrel::platform {

struct PathInfo {
  bool isFolder = false;
  int64_t size = 0;  // bytes
};

// The folder that holds the path (a cleaned absolute path); the root is its
// own parent.
std::string parentFolder(const std::string& path);

// Information of the path, following symbolic links.
Result<PathInfo> pathInfo(const std::string& path);

// Names of the folder's entries sorted in byte order, "." and ".." left out.
Result<std::vector<std::string>> folderEntryNames(const std::string& path);

// At most maxBytes bytes from the start of the file; a caller that asks for
// one byte more than it accepts learns whether the file is larger.
Result<std::string> readFilePrefix(const std::string& path, size_t maxBytes);

}  // namespace havrel::platform
