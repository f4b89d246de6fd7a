#pragma once
// Starting a child on POSIX, shared by the process runner and process trees:
// fork, a process group of its own (the child's pid), the three standard
// descriptors, the working folder and exec, with a failure to become the
// program reported as the runner's error texts.
#include <sys/types.h>

#include <string>
#include <vector>

#include "core/error.h"

namespace havrel::platform {

// Closes the descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset();
};

// A pipe whose both ends close on exec.
Status makePipe(Fd& readEnd, Fd& writeEnd);
Status openNullDevice(Fd& fd, int flags);

// Starts program (found by findProgram) with argv in folder (empty: ours)
// and the given descriptors as its 0, 1 and 2, leader of a new process
// group. Returns once it has exec'd; a failed chdir or exec is its error
// (the child is reaped then).
Result<pid_t> spawnInGroup(const std::string& program, const std::vector<std::string>& argv,
                           const std::string& folder, int stdinFd, int stdoutFd, int stderrFd);

// Waits for the child and returns its exit code (killed by signal N: 128 + N).
int waitChild(pid_t pid);

// The registry of running groups that endRunningProcesses kills.
void addRunningGroup(pid_t group);
void removeRunningGroup(pid_t group);

}  // namespace havrel::platform
