#pragma once
// What the bridge fixes about PowerShell: how it is invoked and how values are
// written into the text it runs.
#include <string>
#include <string_view>
#include <vector>

namespace havrel::platform {

// A single-quoted PowerShell string: the value with every apostrophe doubled.
// PowerShell expands nothing inside it. The typographic single quotes
// (U+2018 to U+201B) also end such a string, so they are doubled too.
std::string powershellQuote(std::string_view value);

// The same without the enclosing apostrophes, for text placed inside a
// single-quoted string.
std::string powershellEscapeQuotes(std::string_view value);

// powershell.exe -NoProfile -ExecutionPolicy Bypass -Command COMMAND
std::vector<std::string> powershellCommandArgv(const std::string& command);

// powershell.exe -NoProfile -ExecutionPolicy Bypass -STA -WindowStyle Normal
// -File SCRIPT
std::vector<std::string> powershellScriptArgv(const std::string& scriptPath);

// cmd.exe /d /s /c COMMAND
std::vector<std::string> commandInterpreterArgv(const std::string& command);

}  // namespace havrel::platform
