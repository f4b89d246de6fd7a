#pragma once
// The argument vector that runs one command line through the platform's
// shells: the command interpreter, or PowerShell.
#include <string>
#include <vector>

namespace havrel::platform {

// Windows: cmd.exe /d /s /c COMMAND, or powershell.exe -NoProfile
// -ExecutionPolicy Bypass -Command COMMAND. Linux: /bin/sh -c COMMAND, and
// for PowerShell pwsh -NoProfile -Command COMMAND when pwsh is on PATH, else
// /bin/sh -c COMMAND.
std::vector<std::string> shellArgv(bool commandInterpreter, const std::string& command);

}  // namespace havrel::platform
