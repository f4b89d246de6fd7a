#pragma once
// How this platform drives the desktop. Windows goes through PowerShell and
// the script host (texts in src/machine/); elsewhere the programs below run
// on the X display named by DISPLAY.
#include <cstdint>
#include <string>
#include <vector>

namespace havrel::platform {

// True on Windows: the desktop tools and the control window run generated
// PowerShell and VBScript.
bool desktopThroughPowerShell();

// Opens a URL with the user's default browser: xdg-open URL.
std::vector<std::string> urlOpenerArgv(const std::string& url);

// Saves the root window as PNG: import -window root png:PATH.
std::vector<std::string> screenCaptureArgv(const std::string& pngPath);

// Moves the pointer and clicks button 1 or 3 (0: no click):
// xdotool mousemove -- X Y [click N].
std::vector<std::string> mouseArgv(int64_t x, int64_t y, int button);

}  // namespace havrel::platform
