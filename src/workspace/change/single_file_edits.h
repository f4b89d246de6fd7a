#pragma once
// Single-file edits with restorable backups.
#include <string>

#include "workspace/change/file_transactions.h"
#include "core/tool_result.h"

namespace havrel {

ToolResult fsWrite(FileTransactions& app, const JsonMap& args);
ToolResult fsEdit(FileTransactions& app, const JsonMap& args);
ToolResult fsPatch(FileTransactions& app, const JsonMap& args);
ToolResult fsDelete(FileTransactions& app, const JsonMap& args);
ToolResult fsMove(FileTransactions& app, const JsonMap& args);

}  // namespace havrel
