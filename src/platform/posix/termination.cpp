#include "platform/termination.h"

#include <signal.h>
#include <unistd.h>

#include <thread>

namespace havrel::platform {

void onTerminationRequest(std::function<void()> beforeExit) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  // Blocked here, inherited by every thread started later; children get
  // the default mask back when they start.
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals, beforeExit = std::move(beforeExit)] {
    int received = 0;
    while (::sigwait(&signals, &received) != 0) {
    }
    beforeExit();
    ::_exit(128 + received);
  }).detach();
}

}  // namespace havrel::platform
