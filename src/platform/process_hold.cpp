// The hold of the emergency stop on new programs, the same on every system;
// running_processes.cpp of each system ends the trees.
#include <atomic>

#include "platform/running_processes.h"

namespace havrel::platform {
namespace {

// Set before a stop's sweep and read by each run as it registers, so a run
// that registers after the sweep sees it.
std::atomic<bool> held{false};

}  // namespace

void holdNewProcesses() { held.store(true); }

void allowNewProcesses() { held.store(false); }

bool newProcessesHeld() { return held.load(); }

}  // namespace havrel::platform
