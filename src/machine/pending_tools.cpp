// Tools of this folder that are not built yet answer "Tool not implemented".
#include "machine/shell.h"
#include "machine/desktop_tools.h"

namespace havrel {

ToolResult shellRun(const JsonMap&) { return fail("Tool not implemented: shellRun"); }
ToolResult browserOpen(const JsonMap&) { return fail("Tool not implemented: browserOpen"); }
ToolResult desktopScreenshot(const std::string&) { return fail("Tool not implemented: desktopScreenshot"); }
ToolResult inputMouse(const JsonMap&) { return fail("Tool not implemented: inputMouse"); }
ToolResult inputKeyboard(const std::string&, const JsonMap&) { return fail("Tool not implemented: inputKeyboard"); }

}  // namespace havrel
