/*
 * Decides whether to open the desktop control window and opens it. Two environment switches are
 * read in order, and the first one that is set wins. A dry-run variable stops short of opening the
 * window. The script is the PowerShell template, prefixed with a UTF-8 byte-order mark and filled
 * with the quoted URL, title and note. Each outcome (skip, dry run, failure or success) becomes
 * one startup-log line.
 */
#include "control/control_window.h"

#include "control/startup_diagnostics.h"
#include "control/template.h"
#include "platform/desktop.h"
#include "platform/system.h"
#include "platform/windows_texts/powershell.h"
#include "text/plain_text.h"

namespace havrel {

namespace resources {
extern const std::string_view control_window_ps1_txt;
}

namespace {

// Trimmed and lower-cased; "0", "false", "no", "off" switch off.
std::string switchValue(const char* name) {
  // An unset variable yields empty text, which the caller treats as not set.
  return asciiLower(trimSpace(platform::environmentVariable(name)));
}

}  // namespace

std::string defaultText(std::string_view value, std::string_view fallback) {
  // The untrimmed value is returned; trimming only decides whether fallback is used, so "  x "
  // stays "  x ".
  return std::string(trimSpace(value).empty() ? fallback : value);
}

bool shouldOpenControlGUI() {
  std::string value = switchValue("LOCAL_HAVREL_GUI");
  // LOCAL_HAVREL_OPEN_STATUS counts only when LOCAL_HAVREL_GUI is empty, so GUI=on with
  // OPEN_STATUS=off still opens the window.
  if (value.empty()) value = switchValue("LOCAL_HAVREL_OPEN_STATUS");
  // Any other value, including unknown words such as "maybe", leaves the window on.
  return !(value == "0" || value == "false" || value == "no" || value == "off");
}

std::string controlGUIScriptText(const std::string& rawURL, const std::string& title, const std::string& note) {
  // Windows PowerShell reads a script without a byte-order mark in the
  // system's ANSI code page, which would garble every Chinese text of the
  // window; the mark makes it read UTF-8.
  static constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
  return std::string(kUtf8Mark) + fillTemplate(resources::control_window_ps1_txt,
                                               {platform::powershellQuote(rawURL),
                                                platform::powershellQuote(defaultText(title, "本机桥接已启动")),
                                                platform::powershellQuote(note)});
}

void showControlGUI(const std::string& dataDir, const std::string& rawURL, const std::string& title,
                    const std::string& note) {
  if (!shouldOpenControlGUI()) {
    writeStartupLog(dataDir, "control gui skipped " + rawURL);
    return;
  }
  if (!trimSpace(platform::environmentVariable("LOCAL_HAVREL_GUI_DRY_RUN")).empty()) {
    writeStartupLog(dataDir, "control gui dry-run " + rawURL);
    return;
  }
  auto opened = platform::openControlWindow(dataDir, rawURL, controlGUIScriptText(rawURL, title, note));
  if (!opened) {
    // The error names its step, so a failed script write and a failed launch get different log
    // prefixes.
    const bool scriptStep = opened.error().step == platform::ControlWindowStep::WriteScript;
    const std::string what = scriptStep ? "control gui script failed: " : "control gui failed: ";
    writeStartupLog(dataDir, what + opened.error().error.message);
    return;
  }
  writeStartupLog(dataDir, "opened control gui " + rawURL);
}

}  // namespace havrel
