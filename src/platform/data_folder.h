#pragma once
// Where the bridge keeps its files when LOCAL_HAVREL_DATA is not set.
#include <string>

namespace havrel::platform {

// Windows: home\AppData\Roaming\LocalHavrel. Linux: $XDG_DATA_HOME/LocalHavrel,
// else home/.local/share/LocalHavrel.
std::string defaultDataFolder(const std::string& home);

}  // namespace havrel::platform
