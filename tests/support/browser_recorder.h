#pragma once
// A stand-in browser for $BROWSER (xdg-open hands it the address when no
// desktop session is known): it writes the address it was given, byte for
// byte, to "browser.sh.url" beside itself.
#include <string>

#include "support/temp_folder.h"

namespace havrel::testing {

// Writes browser.sh into the folder and returns its path.
inline std::string writeBrowserRecorder(const TempFolder& folder) {
  return folder.writeExecutable("browser.sh", "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.url\"\n");
}

}  // namespace havrel::testing
