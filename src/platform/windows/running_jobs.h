#pragma once
// The registry of the job objects of runs under way, which
// endRunningProcesses (platform/running_processes.h) terminates.
#include <windows.h>

namespace havrel::platform {

void addRunningJob(HANDLE job);
// Must be called before the handle is closed.
void removeRunningJob(HANDLE job);

}  // namespace havrel::platform
