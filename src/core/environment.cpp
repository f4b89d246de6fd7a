/*
 * Implements the real Environment with the steady clock, immediate exit, and the platform's
 * process listing and stopping.
 */
#include "core/environment.h"

#include <cstdlib>

#include "platform/bridge_processes.h"
#include "platform/system.h"

namespace havrel {

SteadyTime Environment::now() { return std::chrono::steady_clock::now(); }

// std::_Exit runs no atexit handlers or static destructors.
void Environment::exitProcess(int code) { std::_Exit(code); }

Result<std::vector<int>> Environment::otherBridgeProcesses() {
  return platform::otherBridgeProcesses(platform::currentProcessId());
}

Status Environment::stopProcess(int pid) { return platform::killProcess(pid); }

Environment& defaultEnvironment() {
  static Environment real;
  return real;
}

}  // namespace havrel
