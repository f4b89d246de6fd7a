// Tools of this folder that are not built yet answer "Tool not implemented".
#include "workspace/change/multi_file_tools.h"
#include "workspace/change/undo.h"

namespace havrel {

ToolResult fsWriteMany(App&, const JsonMap&) { return fail("Tool not implemented: fsWriteMany"); }
ToolResult fsPatchMany(App&, const JsonMap&) { return fail("Tool not implemented: fsPatchMany"); }
ToolResult fsUndo(App&, const JsonMap&) { return fail("Tool not implemented: fsUndo"); }

}  // namespace havrel
