#pragma once
// Driving the user's desktop. Windows runs generated PowerShell and VBScript
// (windows_texts/); POSIX systems run xdg-open, ImageMagick's import and
// xdotool on the X display named by DISPLAY. Callers never ask which.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/error.h"
#include "platform/process.h"

namespace havrel::platform {

// Deadlines of the desktop steps.
inline constexpr int64_t kOpenUrlTimeoutMs = 10000;
inline constexpr int64_t kCaptureTimeoutMs = 30000;
inline constexpr int64_t kMouseTimeoutMs = 10000;

// Opens an http(s) URL (already checked) in the default browser.
Result<ProcessOutcome> openUrl(const std::string& url);

// Saves the whole screen as a PNG file at pngPath. A finished capture is an
// outcome whatever its exit code; the caller checks the file.
Result<ProcessOutcome> captureScreen(const std::string& pngPath);

enum class MouseAction { Move, LeftClick, RightClick };
// Moves the pointer to x, y and clicks as asked.
Result<ProcessOutcome> moveMouse(int64_t x, int64_t y, MouseAction action);

// Types keys in SendKeys notation, without a deadline. Windows writes the
// keystroke script as scratchFolder\sendkeys-<ms>.vbs and runs it; POSIX
// translates the notation into xdotool steps (malformed notation is an
// error) and stops at the first step that fails.
Result<ProcessOutcome> sendKeys(const std::string& keys, const std::string& scratchFolder);

// Opens the control window for url, detached. Windows writes scriptText to
// dataFolder\havrel-bridge-control.ps1 and starts PowerShell on it; POSIX
// systems open url in the default browser and never write the script.
enum class ControlWindowStep { WriteScript, Start };
struct ControlWindowError {
  ControlWindowStep step;
  Error error;
};
std::expected<void, ControlWindowError> openControlWindow(const std::string& dataFolder, const std::string& url,
                                                          std::string_view scriptText);

}  // namespace havrel::platform
