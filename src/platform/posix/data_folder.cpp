#include "platform/data_folder.h"

#include "platform/files.h"
#include "platform/system.h"

namespace havrel::platform {

std::string defaultDataFolder(const std::string& home) {
  std::string xdg = environmentVariable("XDG_DATA_HOME");
  if (!xdg.empty() && xdg[0] == '/') return joinPath(xdg, "LocalHavrel");
  return joinPath(joinPath(joinPath(home, ".local"), "share"), "LocalHavrel");
}

}  // namespace havrel::platform
