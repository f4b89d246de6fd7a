#include "platform/running_processes.h"

#include <mutex>
#include <set>

#include "platform/windows/running_jobs.h"

namespace havrel::platform {
namespace {

std::mutex mu;
bool held = false;  // guarded by mu
std::multiset<HANDLE>& jobs() {
  static std::multiset<HANDLE> running;
  return running;
}

}  // namespace

void addRunningJob(HANDLE job) {
  std::lock_guard lock(mu);
  jobs().insert(job);
  if (held) ::TerminateJobObject(job, 1);
}

void removeRunningJob(HANDLE job) {
  std::lock_guard lock(mu);
  if (auto it = jobs().find(job); it != jobs().end()) jobs().erase(it);
}

void endRunningProcesses() {
  std::lock_guard lock(mu);
  held = true;
  for (HANDLE job : jobs()) ::TerminateJobObject(job, 1);
}

void allowNewProcesses() {
  std::lock_guard lock(mu);
  held = false;
}

bool newProcessesHeld() {
  std::lock_guard lock(mu);
  return held;
}

}  // namespace havrel::platform
