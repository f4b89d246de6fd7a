/*
 * Declares the single-file tools. Each takes the shared FileTransactions for its backups and the
 * call's argument map, and returns a ToolResult.
 */
#pragma once
// Single-file edits with restorable backups.
#include <string>

#include "workspace/change/file_transactions.h"
#include "core/tool_result.h"

namespace havrel {

ToolResult fsWrite(FileTransactions& files, const JsonMap& args);
ToolResult fsEdit(FileTransactions& files, const JsonMap& args);
ToolResult fsPatch(FileTransactions& files, const JsonMap& args);
ToolResult fsDelete(FileTransactions& files, const JsonMap& args);
ToolResult fsMove(FileTransactions& files, const JsonMap& args);

}  // namespace havrel
