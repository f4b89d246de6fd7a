#pragma once
// Child processes: started from an argument vector (never through a shell),
// standard input from the null device, standard output and error captured
// separately, an optional deadline that ends the child's whole process tree
// (process group on POSIX, job object on Windows), and the exit status
// (POSIX: killed by signal N is 128 + N). Each stream keeps at most a fixed
// number of its first bytes; the rest is read and thrown away, so a child that
// writes without end neither blocks on a full pipe nor fills the bridge's
// memory.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "core/error.h"

namespace havrel::platform {

// Bytes kept of each output stream unless the caller asks otherwise (32 MiB).
inline constexpr size_t kDefaultOutputLimit = size_t{32} << 20;

struct ProcessOptions {
  std::vector<std::string> argv;  // argv[0] is looked up on the search path when it has no separator
  std::string workingFolder;      // empty: the bridge's own
  std::chrono::milliseconds timeout{0};  // 0 or less: no deadline
  size_t outputLimit = kDefaultOutputLimit;  // bytes kept of standard output, and of standard error
};

struct ProcessOutcome {
  int64_t exitCode = 0;
  // As the program wrote them. Windows: what cmd.exe, powershell.exe and
  // cscript.exe write in the console's OEM code page (any text that is not
  // valid UTF-8) is converted to UTF-8.
  std::string stdoutText;
  std::string stderrText;
  // The stream wrote more than outputLimit bytes: its text holds the first
  // outputLimit of them (Windows: those bytes, converted as above).
  bool stdoutTruncated = false;
  bool stderrTruncated = false;
  // The deadline passed and the tree was ended (Windows: exit code 1).
  bool timedOut = false;
};

// The program's path: a name with a separator as written, else the first
// executable file of that name on the search path (Windows: also with the
// extensions of PATHEXT).
Result<std::string> findProgram(const std::string& name);

// Runs to completion (or the deadline). Fails when the program cannot be
// started, with the platform's text (e.g. a missing program or folder).
Result<ProcessOutcome> runProcess(const ProcessOptions& options);

// Starts a program without waiting for it and without a console or captured
// output; it outlives the bridge.
Status startDetached(const std::vector<std::string>& argv);

// The argument vector that runs one command line through the platform's
// shells. Windows: cmd.exe /d /s /c COMMAND (the command reaches cmd.exe
// between one pair of quotes, as written), or powershell.exe -NoProfile
// -ExecutionPolicy Bypass -Command COMMAND. POSIX: /bin/sh -c COMMAND, and
// for PowerShell pwsh -NoProfile -Command COMMAND when pwsh is on the search
// path, else /bin/sh -c COMMAND.
std::vector<std::string> shellArgv(bool commandInterpreter, const std::string& command);

}  // namespace havrel::platform
