#pragma once
// File steps that are on disk once they return: contents are flushed before a
// rename relies on them, and a folder is flushed after a name in it was
// created, renamed or removed. A crash or power loss then leaves a renamed
// file either wholly old or wholly new.
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace havrel::platform {

// Process-wide switch, on by default. Off only to measure what flushing costs.
void setFlushToDisk(bool on);
bool flushToDisk();

// Creates or truncates the file (mode for a new file, less the umask), writes
// the bytes and flushes them before closing.
Status writeFileFlushed(const std::string& path, std::string_view bytes, unsigned mode);

// Flushes a folder's entries. A file system that cannot flush folders counts
// as success.
Status flushFolder(const std::string& path);

// Creates the folder and its missing parents with mode, flushing every folder
// that gained an entry.
Status makeFoldersFlushed(const std::string& path, unsigned mode);

// Gives path the permission bits of model when model is an existing file;
// does nothing when model is missing.
Status copyPermissionBits(const std::string& model, const std::string& path);

}  // namespace havrel::platform
