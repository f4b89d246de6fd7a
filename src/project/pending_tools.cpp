// Tools of this folder that are not built yet answer "Tool not implemented".
#include "project/git.h"

namespace havrel {

ToolResult gitStatus(const JsonMap&) { return fail("Tool not implemented: gitStatus"); }
ToolResult gitDiff(const JsonMap&) { return fail("Tool not implemented: gitDiff"); }

}  // namespace havrel
