// Tools of this folder that are not built yet answer "Tool not implemented".
#include "workspace/change/single_file_edits.h"

namespace havrel {

ToolResult fsWrite(App&, const JsonMap&) { return fail("Tool not implemented: fsWrite"); }
ToolResult fsEdit(App&, const JsonMap&) { return fail("Tool not implemented: fsEdit"); }
ToolResult fsPatch(App&, const JsonMap&) { return fail("Tool not implemented: fsPatch"); }
ToolResult fsDelete(App&, const JsonMap&) { return fail("Tool not implemented: fsDelete"); }
ToolResult fsMove(App&, const JsonMap&) { return fail("Tool not implemented: fsMove"); }

}  // namespace havrel
