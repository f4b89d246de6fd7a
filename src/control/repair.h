#pragma once
// Stopping other bridge processes (the repair route's cleanup).
#include <string>

#include "core/environment.h"

namespace havrel {

struct CleanupReport {
  int stopped = 0;     // processes that were ended
  std::string detail;  // "pid N stopped; pid M kill failed: ..." or why nothing was done
};

// Ends every other bridge process the environment lists. Never fails:
// failures are told in the detail (a failed listing's error text is the
// whole detail).
CleanupReport stopOtherBridgeProcesses(Environment& env);

}  // namespace havrel
