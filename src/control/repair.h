#pragma once
// Stopping other bridge processes (the repair endpoint's cleanup).
#include <functional>
#include <vector>
#include <string>

#include "core/error.h"

namespace havrel {

struct CleanupReport {
  int stopped = 0;     // processes that were ended
  std::string detail;  // "pid N stopped; pid M kill failed: ..." or why nothing was done
};

// How other bridge processes are found and ended. list's error text is the
// whole detail of a failed listing.
struct BridgeProcessOps {
  std::function<Result<std::vector<int>>()> list;
  std::function<Status(int pid)> kill;
};

// The operations the repair endpoint uses; set empty ones to go back to the
// platform's. Tests narrow them to processes they started themselves.
void setRepairProcessOps(BridgeProcessOps ops);

// Ends every other bridge process the platform lists. Never fails: failures
// are told in the detail.
CleanupReport stopOtherBridgeProcesses();
CleanupReport stopOtherBridgeProcesses(const BridgeProcessOps& ops);

}  // namespace havrel
