#include "platform/running_processes.h"

#include <signal.h>

#include <mutex>
#include <set>

#include "platform/posix/spawn.h"

namespace havrel::platform {
namespace {

std::mutex mu;
// Process groups of the runs under way. A run takes its group out as soon as
// it is over; while any process of a group lives its id cannot be reused.
std::multiset<pid_t>& groups() {
  static std::multiset<pid_t> running;
  return running;
}

}  // namespace

void addRunningGroup(pid_t group) {
  std::lock_guard lock(mu);
  groups().insert(group);
  if (newProcessesHeld()) ::kill(-group, SIGKILL);
}

void removeRunningGroup(pid_t group) {
  std::lock_guard lock(mu);
  if (auto it = groups().find(group); it != groups().end()) groups().erase(it);
}

void endRunningProcesses() {
  holdNewProcesses();
  std::lock_guard lock(mu);
  for (pid_t group : groups()) ::kill(-group, SIGKILL);
}

}  // namespace havrel::platform
