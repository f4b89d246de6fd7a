#pragma once
// The built bridge binary run as a child process with its own environment,
// for what only a real process shows: the banner, exit codes, a second
// instance on a taken port.
#include <string>
#include <utility>
#include <vector>

namespace havrel::testing {

// A port that was free a moment ago (bound to port 0 and released).
int freePort();

class BridgeProcess {
 public:
  // Starts the binary with the environment (added to a minimal one); binary
  // names a copy of it, empty for the one this build made.
  explicit BridgeProcess(const std::vector<std::pair<std::string, std::string>>& env, const std::string& binary = "");
  ~BridgeProcess();  // kills the process if it still runs

  // The first line it printed on standard output (waits up to 10 s).
  std::string banner();
  // Waits up to 10 s for the exit; -1 when it is still running.
  int waitExit();
  // The same wait, giving the raw wait status (as waitpid fills it).
  int waitStatus();
  std::string standardError();  // all of it, after waitExit
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  int status_ = -1;     // the exit code, or 128 + the signal
  int rawStatus_ = -1;  // as waitpid filled it
};

}  // namespace havrel::testing
