#pragma once
// fs.mkdir: a folder and any missing parents.
#include "core/tool_result.h"

namespace havrel {

// Arguments: "path". An existing folder is no error ("created" is true
// either way); new folders get the shared access of platform::makeFolders.
ToolResult fsMkdir(const JsonMap& args);

}  // namespace havrel
