// Tools of this folder that are not built yet answer "Tool not implemented".
#include "workspace/read/reading_tools.h"
#include "workspace/read/search.h"
#include "workspace/read/outline.h"

namespace havrel {

// Each of these ignores its unnamed argument and returns fail with the text "Tool not implemented:
// " followed by its own name. The failure therefore tells a caller which tool was asked for, and
// no file system work is done.
ToolResult fsList(const JsonMap&) { return fail("Tool not implemented: fsList"); }
ToolResult fsTree(const JsonMap&) { return fail("Tool not implemented: fsTree"); }
ToolResult fsStat(const JsonMap&) { return fail("Tool not implemented: fsStat"); }
ToolResult fsRead(const JsonMap&) { return fail("Tool not implemented: fsRead"); }
ToolResult fsReadMany(const JsonMap&) { return fail("Tool not implemented: fsReadMany"); }
ToolResult fsMkdir(const JsonMap&) { return fail("Tool not implemented: fsMkdir"); }
ToolResult fsSearch(const JsonMap&) { return fail("Tool not implemented: fsSearch"); }
ToolResult fsOutline(const JsonMap&) { return fail("Tool not implemented: fsOutline"); }

}  // namespace havrel
