#pragma once
// Output of the console programs the bridge drives (cmd.exe, Windows
// PowerShell, the script host). Writing to a pipe, they encode their own
// texts (dir listings, echo, error messages) in the console's code page,
// which is the system's OEM code page (437, 850, 936, ...) and not UTF-8,
// whatever the bridge's own manifest says: their console is a new one.
#include <string>
#include <string_view>

namespace havrel::platform {

// Whether program (a path or a name) is one of those console programs.
bool writesInConsoleCodePage(std::string_view program);

// The text as UTF-8: unchanged when it is valid UTF-8 already (ASCII
// included, and what a program wrote in UTF-8 itself); otherwise read in the
// system's OEM code page. A mix of both is read wholly in the OEM code page.
std::string oemToUtf8IfNeeded(std::string text);

}  // namespace havrel::platform
