#pragma once
// Change previews as line diffs.
#include <string>

#include "core/tool_result.h"

namespace havrel {

ToolResult fsDiff(const JsonMap& args);
ToolResult fsDiffMany(const JsonMap& args);

}  // namespace havrel
