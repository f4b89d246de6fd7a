#pragma once
// Undo of transactions and single-file backups.
#include <string>

#include "core/app.h"
#include "core/tool_result.h"

namespace havrel {

ToolResult fsUndo(App& app, const JsonMap& args);

}  // namespace havrel
