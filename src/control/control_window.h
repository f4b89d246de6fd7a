#pragma once
// The control window: a small desktop window that talks to the bridge over
// HTTP (health, repair, quit).
#include <string>

namespace havrel {

// The LOCAL_HAVREL_GUI / LOCAL_HAVREL_OPEN_STATUS switch; on when unset.
bool shouldOpenControlGUI();

// Opens the window for the bridge at rawURL, or logs why not. Never fails
// visibly.
void showControlGUI(const std::string& dataDir, const std::string& rawURL, const std::string& title,
                    const std::string& note);

}  // namespace havrel
