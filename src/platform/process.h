#pragma once
// Child processes: started from an argument vector (never through a shell),
// standard input from the null device, standard output and error captured
// separately, an optional deadline that kills the child's whole process
// group (job on Windows), and the exit status (killed by signal N: 128 + N).
#include <chrono>
#include <string>
#include <vector>

#include "core/error.h"

namespace havrel::platform {

struct ProcessOptions {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH when it has no separator
  std::string workingFolder;      // empty: the bridge's own
  std::chrono::milliseconds timeout{0};  // 0 or less: no deadline
};

struct ProcessOutcome {
  int exitCode = 0;
  std::string stdoutText;
  std::string stderrText;
  bool timedOut = false;  // the deadline passed and the child was killed
};

// The program's path: a name with a separator as written, else the first
// executable file of that name on PATH.
Result<std::string> findProgram(const std::string& name);

// Runs to completion (or the deadline). Fails when the program cannot be
// started, with the platform's text (e.g. a missing program or folder).
Result<ProcessOutcome> runProcess(const ProcessOptions& options);

// Starts a program without waiting for it; its output goes nowhere.
Status startDetached(const std::vector<std::string>& argv);

}  // namespace havrel::platform
