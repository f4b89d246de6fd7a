#pragma once
// Change previews as line diffs. Binary files are refused ("binary file:
// PATH"), and one call gives at most kDiffTextLimit bytes of diff text: past
// it the text ends at a line boundary and the result says "truncated": true
// (fs.diff_many: the file cut, the files after it and the whole answer).
#include <string>

#include "core/tool_result.h"

namespace havrel {

ToolResult fsDiff(const JsonMap& args);
ToolResult fsDiffMany(const JsonMap& args);

}  // namespace havrel
