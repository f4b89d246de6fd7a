#pragma once
// Git status and diff.
#include <string>

#include "core/tool_result.h"

namespace havrel {

ToolResult gitStatus(const JsonMap& args);
ToolResult gitDiff(const JsonMap& args);

}  // namespace havrel
