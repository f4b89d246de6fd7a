#pragma once
// The Windows texts of the desktop tools: one-line PowerShell commands and
// the keystroke script. Pure text, built and tested everywhere.
#include <cstdint>
#include <string>
#include <string_view>

namespace havrel::platform {

// Start-Process with the URL as a single-quoted string.
std::string browserOpenCommand(std::string_view url);

// Captures the primary screen and saves it as PNG at pngPath, then prints
// the path.
std::string screenshotCommand(std::string_view pngPath);

// Moves the cursor to x, y; action is "move", "leftClick" or "rightClick".
std::string mouseCommand(int64_t x, int64_t y, std::string_view action);

// Two lines: the WScript.Shell object, then SendKeys with the keys as one
// string literal. Line breaks become {ENTER} and other control characters
// Chr(n), so nothing in the keys can end the literal.
std::string sendKeysScript(std::string_view keys);

}  // namespace havrel::platform
