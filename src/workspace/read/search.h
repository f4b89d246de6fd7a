#pragma once
// Name and content search.
#include <string>

#include "core/tool_result.h"

namespace havrel {

ToolResult fsSearch(const JsonMap& args);

}  // namespace havrel
