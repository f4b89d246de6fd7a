/*
 * Builds the argument list for a shell command: pwsh with -Command when no command interpreter was
 * asked for and pwsh is on PATH, otherwise /bin/sh -c.
 */
#include "platform/process.h"

namespace havrel::platform {

std::vector<std::string> shellArgv(bool commandInterpreter, const std::string& command) {
  if (!commandInterpreter && findProgram("pwsh")) return {"pwsh", "-NoProfile", "-Command", command};
  return {"/bin/sh", "-c", command};
}

}  // namespace havrel::platform
