#pragma once
// Finding and ending other running bridge processes.
#include <string>
#include <vector>

#include "core/error.h"

namespace havrel::platform {

// Ids of the other processes of the bridge's executable, in the order the
// platform lists them, never ownPid. Windows: processes whose image is
// "havrel-bridge.exe" (any letter case), from the system's process snapshot.
// Linux: processes of the same user whose
// executable is named "havrel-bridge", by ascending id. A failure reads
// "tasklist failed: ..." or "tasklist parse failed: ...".
Result<std::vector<int>> otherBridgeProcesses(int ownPid);

// Forced termination (SIGKILL on Linux, TerminateProcess on Windows). The
// error carries the platform's text.
Status killProcess(int pid);

}  // namespace havrel::platform
