#pragma once
// The emergency stop: once engaged, every tool call is refused until a repair
// from the status page or the control window releases it (or the process
// restarts). Modules that hold something the stop must end (running work,
// standing permissions) register a listener once, before serving; engage()
// calls every listener, each time it is called, and release() every release
// listener. Safe to use from any thread.
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace havrel {

// The answer to every tool call while the emergency stop holds.
inline constexpr const char* kPausedMessage = "Runner is paused by emergency stop. Restart the process to resume.";

class EmergencyStop {
 public:
  bool engaged() const { return engaged_.load(); }

  // Refuses new calls first, then lets every listener end what it holds.
  void engage() {
    engaged_.store(true);
    std::lock_guard lock(mu_);
    for (const auto& listener : listeners_) listener();
  }
  // Lets what the listeners held back go again, then accepts calls.
  void release() {
    {
      std::lock_guard lock(mu_);
      for (const auto& listener : releaseListeners_) listener();
    }
    engaged_.store(false);
  }

  // Called on every engage(), on the engaging thread; must not call engage().
  void onEngage(std::function<void()> listener) {
    std::lock_guard lock(mu_);
    listeners_.push_back(std::move(listener));
  }

  // Called on every release(), on the releasing thread; must not call
  // engage() or release().
  void onRelease(std::function<void()> listener) {
    std::lock_guard lock(mu_);
    releaseListeners_.push_back(std::move(listener));
  }

 private:
  std::atomic<bool> engaged_{false};
  std::mutex mu_;
  std::vector<std::function<void()>> listeners_;         // guarded by mu_
  std::vector<std::function<void()>> releaseListeners_;  // guarded by mu_
};

}  // namespace havrel
