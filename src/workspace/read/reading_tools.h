#pragma once
// List, tree, stat, read, read-many and mkdir.
#include <string>

#include "core/tool_result.h"

namespace havrel {

ToolResult fsList(const JsonMap& args);
ToolResult fsTree(const JsonMap& args);
ToolResult fsStat(const JsonMap& args);
ToolResult fsRead(const JsonMap& args);
ToolResult fsReadMany(const JsonMap& args);
ToolResult fsMkdir(const JsonMap& args);

}  // namespace havrel
