#include "core/user_path.h"

#include "platform/paths.h"
#include "platform/system.h"

namespace havrel {

Result<std::string> resolveUserPath(std::string_view input) {
  std::string home = platform::homeFolder().value_or("");
  std::string working = platform::workingFolder().value_or("");
  return platform::resolvePath(input, home, working);
}

}  // namespace havrel
