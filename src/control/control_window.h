#pragma once
// The control window: a small desktop window that talks to the bridge over
// HTTP (health, repair, quit). On Windows it is a generated PowerShell script;
// on Linux the status page opened in the browser stands in for it.
#include <string>
#include <string_view>

#include "core/error.h"

namespace havrel {

// The LOCAL_HAVREL_GUI / LOCAL_HAVREL_OPEN_STATUS switch; on when unset.
bool shouldOpenControlGUI();

// Opens the window for the bridge at rawURL (platform::openControlWindow), or
// logs why not. Never fails visibly: every outcome is one startup-log line.
void showControlGUI(const std::string& dataDir, const std::string& rawURL, const std::string& title,
                    const std::string& note);

// The script text with the three values filled in, each PowerShell-quoted;
// a blank title becomes "本机桥接已启动".
std::string controlGUIScriptText(const std::string& rawURL, const std::string& title, const std::string& note);

// value when it is non-empty after trimming, else fallback.
std::string defaultText(std::string_view value, std::string_view fallback);

}  // namespace havrel
