// Tools of this folder that are not built yet answer "Tool not implemented".
#include "project/project_detect.h"
#include "project/git.h"

namespace havrel {

ToolResult projectDetect(const JsonMap&) { return fail("Tool not implemented: projectDetect"); }
ToolResult gitStatus(const JsonMap&) { return fail("Tool not implemented: gitStatus"); }
ToolResult gitDiff(const JsonMap&) { return fail("Tool not implemented: gitDiff"); }

}  // namespace havrel
