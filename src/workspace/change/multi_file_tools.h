#pragma once
// Multi-file write and patch in one journaled transaction.
#include <string>

#include "core/app.h"
#include "core/tool_result.h"

namespace havrel {

ToolResult fsWriteMany(App& app, const JsonMap& args);
ToolResult fsPatchMany(App& app, const JsonMap& args);

}  // namespace havrel
