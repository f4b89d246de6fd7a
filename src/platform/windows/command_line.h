#pragma once
// The command line CreateProcessW receives for an argument vector.
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace havrel::platform {

// The usual Windows quoting (windowsCommandLine), which the program's own
// splitting turns back into the arguments. One exception: the command
// interpreter asked to run one command, "cmd.exe ... /s /c COMMAND", does
// not split its line that way. It takes everything after /c as the command
// and, with /s, removes only the first and the last double quote, so an
// escaped inner quote (\") would reach it as two characters. The command is
// therefore written unchanged between one pair of double quotes and arrives
// exactly as the caller wrote it.
std::string processCommandLine(const std::vector<std::string>& argv);

// The program's file name in lower case (ASCII letters), without its folder:
// "C:\\Windows\\System32\\CMD.EXE" gives "cmd.exe".
std::string programName(std::string_view program);

// A batch file (.bat, .cmd) runs through the command interpreter, which
// reads % ! ^ & | < > ( ) and quotes in its arguments as commands: such
// arguments are refused rather than run. Other programs take any argument.
Status checkBatchArguments(const std::string& program, const std::vector<std::string>& argv);

}  // namespace havrel::platform
