#include "platform/termination.h"

namespace havrel::platform {

// Every command the bridge runs is in a job object that ends its processes
// when the bridge's handle to it closes, which the system does as the
// process ends, however it ends.
void onTerminationRequest(std::function<void()>) {}

}  // namespace havrel::platform
