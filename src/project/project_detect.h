#pragma once
// Project detection.
#include <string>

#include "core/tool_result.h"

namespace havrel {

ToolResult projectDetect(const JsonMap& args);

}  // namespace havrel
