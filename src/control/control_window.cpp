#include "control/control_window.h"

#include "control/startup_diagnostics.h"
#include "control/template.h"
#include "core/args.h"
#include "machine/powershell.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/system.h"

namespace havrel {

namespace resources {
extern const std::string_view control_window_ps1_txt;
}

namespace {

// Trimmed and lower-cased; "0", "false", "no", "off" switch off.
std::string switchValue(const char* name) {
  return asciiLower(trimSpace(platform::environmentVariable(name)));
}

}  // namespace

std::string defaultText(std::string_view value, std::string_view fallback) {
  return std::string(trimSpace(value).empty() ? fallback : value);
}

bool shouldOpenControlGUI() {
  std::string value = switchValue("LOCAL_HAVREL_GUI");
  if (value.empty()) value = switchValue("LOCAL_HAVREL_OPEN_STATUS");
  return !(value == "0" || value == "false" || value == "no" || value == "off");
}

std::string controlGUIScriptText(const std::string& rawURL, const std::string& title, const std::string& note) {
  // Windows PowerShell reads a script without a byte-order mark in the
  // system's ANSI code page, which would garble every Chinese text of the
  // window; the mark makes it read UTF-8.
  static constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
  return std::string(kUtf8Mark) +
         fillTemplate(resources::control_window_ps1_txt,
                      {powershellQuote(rawURL), powershellQuote(defaultText(title, "本机桥接已启动")),
                       powershellQuote(note)});
}

Result<std::string> writeControlGUIScript(const std::string& dataDir, const std::string& rawURL,
                                          const std::string& title, const std::string& note) {
  if (auto made = platform::makeFolders(dataDir, 0755); !made) return fail(made.error());
  std::string path = platform::joinPath(dataDir, "havrel-bridge-control.ps1");
  if (auto written = platform::writeWholeFile(path, controlGUIScriptText(rawURL, title, note), 0644); !written)
    return fail(written.error());
  return path;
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
  std::vector<std::string> argv;
  if (platform::desktopThroughPowerShell()) {
    auto script = writeControlGUIScript(dataDir, rawURL, title, note);
    if (!script) {
      writeStartupLog(dataDir, "control gui script failed: " + script.error().message);
      return;
    }
    argv = powershellScriptArgv(*script);
  } else {
    argv = platform::urlOpenerArgv(rawURL);
  }
  if (auto started = platform::startDetached(argv); !started) {
    writeStartupLog(dataDir, "control gui failed: " + started.error().message);
    return;
  }
  writeStartupLog(dataDir, "opened control gui " + rawURL);
}

}  // namespace havrel
