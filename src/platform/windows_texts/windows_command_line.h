#pragma once
// Joins an argument vector into one Windows command line that the usual
// Windows splitting turns back into the same arguments.
#include <string>
#include <string_view>
#include <vector>

namespace havrel::platform {

// An empty argument becomes ""; one holding a blank or tab is enclosed in
// double quotes; a double quote gets a backslash before it, and backslashes
// standing before a double quote (or the closing quote) are doubled.
std::string windowsQuoteArgument(std::string_view arg);

// The quoted arguments joined by single blanks.
std::string windowsCommandLine(const std::vector<std::string>& argv);

}  // namespace havrel::platform
