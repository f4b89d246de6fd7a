#pragma once
// Project detection: which kinds of project live in a folder, judged only by
// well-known manifest and lock files at its top level, and ready-to-run build,
// test and install commands in the argument form of the shell tool. Reads
// files, runs nothing.
#include <string>

#include "core/tool_result.h"

namespace havrel {

// Arguments: "path" (default "."); a file path examines the file's folder.
// Fails only when the path cannot be resolved or its information read.
ToolResult projectDetect(const JsonMap& args);

}  // namespace havrel
