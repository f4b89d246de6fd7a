#pragma once
// The process trees runProcess is running now, so that the emergency stop
// can end every one of them at once: each run registers its tree for as long
// as it runs. Safe from any thread.
namespace havrel::platform {

// Ends every registered tree now (POSIX: SIGKILL to each process group;
// Windows: TerminateJobObject); the runs see their children end and return
// as usual. From then until allowNewProcesses, runProcess refuses to start
// a program, and a tree that registers all the same (its run was past that
// check) is ended as it registers.
void endRunningProcesses();

// runProcess's error while new runs are held back.
inline constexpr const char* kProcessesHeldMessage = "start: programs are held back by the emergency stop";

// Holds new runs back as endRunningProcesses does, ending nothing.
void holdNewProcesses();

// Lets runs start programs again.
void allowNewProcesses();

// Whether endRunningProcesses holds new runs back.
bool newProcessesHeld();

}  // namespace havrel::platform
