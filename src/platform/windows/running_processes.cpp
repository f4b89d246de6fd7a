/*
 * Keeps the job objects of runs under way behind one mutex, so that endRunningProcesses can
 * terminate each after holding new processes.
 */
#include "platform/running_processes.h"

#include <mutex>
#include <set>

#include "platform/windows/running_jobs.h"

namespace havrel::platform {
namespace {

std::mutex mu;
std::multiset<HANDLE>& jobs() {
  static std::multiset<HANDLE> running;
  return running;
}

}  // namespace

void addRunningJob(HANDLE job) {
  std::lock_guard lock(mu);
  jobs().insert(job);
  // A job registered once the hold has begun is terminated here, so none slips past the stop.
  if (newProcessesHeld()) ::TerminateJobObject(job, 1);
}

void removeRunningJob(HANDLE job) {
  std::lock_guard lock(mu);
  if (auto it = jobs().find(job); it != jobs().end()) jobs().erase(it);
}

void endRunningProcesses() {
  holdNewProcesses();
  std::lock_guard lock(mu);
  for (HANDLE job : jobs()) ::TerminateJobObject(job, 1);
}

}  // namespace havrel::platform
