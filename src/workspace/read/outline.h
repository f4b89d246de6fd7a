#pragma once
// Code outline.
#include <string>

#include "core/tool_result.h"

namespace havrel {

ToolResult fsOutline(const JsonMap& args);

}  // namespace havrel
