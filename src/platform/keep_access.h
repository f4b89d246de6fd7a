#pragma once
// The one step of a durable replace that differs by platform: the new copy
// takes over who may read the file it replaces. Used by replaceFileDurably
// only; each platform folder defines it.
#include <string>

#include "core/error.h"

namespace havrel::platform {

// Gives path, a new file beside model, the access of model (POSIX: its
// permission bits, and its owner and group where this process may set them;
// Windows: its access list and read-only, hidden and system
// marks), so that rewriting a file through a copy keeps a private file
// private. Nothing happens when model is missing.
Status keepAccessOf(const std::string& model, const std::string& path);

}  // namespace havrel::platform
