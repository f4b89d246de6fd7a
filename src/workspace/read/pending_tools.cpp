// Tools of this folder that are not built yet answer "Tool not implemented".
#include "workspace/read/diff_preview.h"

namespace havrel {

ToolResult fsDiff(const JsonMap&) { return fail("Tool not implemented: fsDiff"); }
ToolResult fsDiffMany(const JsonMap&) { return fail("Tool not implemented: fsDiffMany"); }

}  // namespace havrel
