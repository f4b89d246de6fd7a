#pragma once
// Runs a command in PowerShell or the command interpreter.
#include <string>

#include "core/tool_result.h"

namespace havrel {

ToolResult shellRun(const JsonMap& args);

}  // namespace havrel
