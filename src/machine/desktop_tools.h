#pragma once
// Browser, screenshot, mouse and keyboard tools.
#include <string>

#include "core/tool_result.h"

namespace havrel {

ToolResult browserOpen(const JsonMap& args);
ToolResult desktopScreenshot(const std::string& dataDir);
// A screenshot with an empty "text" and a note: no recogniser is built in yet.
ToolResult desktopOcr(const std::string& dataDir);
ToolResult inputMouse(const JsonMap& args);
ToolResult inputKeyboard(const std::string& dataDir, const JsonMap& args);

}  // namespace havrel
