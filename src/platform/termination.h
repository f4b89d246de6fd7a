#pragma once
// What the bridge does when it is asked to end by the system rather than by
// its quit route: Ctrl+C, a terminal closing, a plain kill.
#include <functional>

namespace havrel::platform {

// POSIX: SIGINT, SIGTERM and SIGHUP are taken by a thread of their own,
// which calls beforeExit and then ends the process with 128 + the signal,
// as the default action would have. Call it before any other thread starts,
// so that every thread leaves these signals to that one. Windows: nothing to
// do; the job objects of running commands end with the process.
void onTerminationRequest(std::function<void()> beforeExit);

}  // namespace havrel::platform
