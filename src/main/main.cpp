// Process entry: build the bridge, then bind and serve until a quit.
#include <cstdio>

#include "main/bridge.h"
#include "platform/system.h"
#include "platform/termination.h"

int main() {
  // Every open connection holds a descriptor; the default soft limit (often
  // 1024) would let a few idle clients use them all up.
  havrel::platform::raiseOpenFileLimit();
  auto bridge = havrel::openBridge();
  if (!bridge) {
    std::fprintf(stderr, "%s\n", bridge.error().message.c_str());
    return 1;
  }
  // Ended from outside (Ctrl+C, a kill): the running jobs end first.
  havrel::platform::onTerminationRequest([&jobs = (*bridge)->jobs] { jobs.endAll(); });
  return havrel::runBridge(**bridge) == 0 ? 0 : 1;
}
