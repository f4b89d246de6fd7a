#pragma once
// File-system steps of the editing tools: status, removal and renaming.
// Errors read "<op> <path>: <system text>".
#include <cstdint>
#include <string>

#include "core/error.h"

namespace havrel::platform {

enum class FileKind { Regular, Folder, Other };

struct FileStatus {
  FileKind kind = FileKind::Other;
  uint64_t size = 0;
};

// Status of the path, following links.
Result<FileStatus> fileStatus(const std::string& path);

// Removes one file (not a folder).
Status removeFile(const std::string& path);

// Renames from to to; fails when to already exists rather than replacing it.
Status renameWithoutReplacing(const std::string& from, const std::string& to);

// True when the error (or one it wraps) says that a path, or a folder on the
// way to it, does not exist. Every file-system error of the platform layer
// (these functions, readWholeFile, ...) carries this mark.
bool isNotFound(const Error& error);

}  // namespace havrel::platform
