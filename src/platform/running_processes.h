#pragma once
// The process trees runProcess is running now, so that the emergency stop
// can end every one of them at once: each run registers its tree for as long
// as it runs. Safe from any thread.
namespace havrel::platform {

// Ends every registered tree now (POSIX: SIGKILL to each process group;
// Windows: TerminateJobObject); the runs see their children end and return
// as usual. Trees registered later are not affected.
void endRunningProcesses();

}  // namespace havrel::platform
