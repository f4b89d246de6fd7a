// Process entry: build the state record, then bind and serve until a quit.
#include <cstdio>

#include "core/app.h"
#include "main/bridge.h"
#include "platform/system.h"

int main() {
  // Every open connection holds a descriptor; the default soft limit (often
  // 1024) would let a few idle clients use them all up.
  havrel::platform::raiseOpenFileLimit();
  auto app = havrel::newApp();
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().message.c_str());
    return 1;
  }
  return havrel::runBridge(**app) == 0 ? 0 : 1;
}
