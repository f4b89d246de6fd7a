#pragma once
// Multi-file write and patch in one journaled transaction.
#include <string>

#include "workspace/change/file_transactions.h"
#include "core/tool_result.h"

namespace havrel {

ToolResult fsWriteMany(FileTransactions& files, const JsonMap& args);
ToolResult fsPatchMany(FileTransactions& files, const JsonMap& args);

}  // namespace havrel
