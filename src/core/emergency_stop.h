#pragma once
// The emergency stop: once engaged, every tool call is refused until a repair
// from the status page or the control window releases it (or the process
// restarts). Safe to use from any thread.
#include <atomic>

namespace havrel {

// The answer to every tool call while the emergency stop holds.
inline constexpr const char* kPausedMessage = "Runner is paused by emergency stop. Restart the process to resume.";

class EmergencyStop {
 public:
  bool engaged() const { return engaged_.load(); }
  void engage() { engaged_.store(true); }
  void release() { engaged_.store(false); }

 private:
  std::atomic<bool> engaged_{false};
};

}  // namespace havrel
