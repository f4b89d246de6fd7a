// On POSIX systems user paths follow POSIX rules.
#include "core/user_path.h"
#include "platform/system.h"

namespace havrel {

Result<std::string> resolveUserPath(std::string_view input) {
  std::string home = platform::homeFolder().value_or("");
  std::string working = platform::workingFolder().value_or("");
  return resolvePosixPath(input, home, working);
}

}  // namespace havrel
