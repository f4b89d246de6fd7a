#pragma once
// Multi-file write and patch in one journaled transaction.
#include <string>

#include "workspace/change/file_transactions.h"
#include "core/tool_result.h"

namespace havrel {

ToolResult fsWriteMany(FileTransactions& app, const JsonMap& args);
ToolResult fsPatchMany(FileTransactions& app, const JsonMap& args);

}  // namespace havrel
