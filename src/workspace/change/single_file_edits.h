#pragma once
// Single-file edits with restorable backups.
#include <string>

#include "core/app.h"
#include "core/tool_result.h"

namespace havrel {

ToolResult fsWrite(App& app, const JsonMap& args);
ToolResult fsEdit(App& app, const JsonMap& args);
ToolResult fsPatch(App& app, const JsonMap& args);
ToolResult fsDelete(App& app, const JsonMap& args);
ToolResult fsMove(App& app, const JsonMap& args);

}  // namespace havrel
