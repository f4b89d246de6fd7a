// Tools of this folder that are not built yet answer "Tool not implemented".
#include "workspace/change/multi_file_tools.h"
#include "workspace/change/single_file_edits.h"
#include "workspace/change/undo.h"

namespace havrel {

ToolResult fsWrite(App&, const JsonMap&) { return fail("Tool not implemented: fsWrite"); }
ToolResult fsEdit(App&, const JsonMap&) { return fail("Tool not implemented: fsEdit"); }
ToolResult fsPatch(App&, const JsonMap&) { return fail("Tool not implemented: fsPatch"); }
ToolResult fsDelete(App&, const JsonMap&) { return fail("Tool not implemented: fsDelete"); }
ToolResult fsMove(App&, const JsonMap&) { return fail("Tool not implemented: fsMove"); }
ToolResult fsWriteMany(App&, const JsonMap&) { return fail("Tool not implemented: fsWriteMany"); }
ToolResult fsPatchMany(App&, const JsonMap&) { return fail("Tool not implemented: fsPatchMany"); }
ToolResult fsUndo(App&, const JsonMap&) { return fail("Tool not implemented: fsUndo"); }

}  // namespace havrel
