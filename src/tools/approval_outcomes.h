#pragma once
// The outcomes of answered approvals, kept so that a page whose call was
// decided at the machine can learn what happened: each for 300 seconds after
// its decision. Bounded: at most kMaxOutcomes are kept (the oldest go first),
// a result whose compact JSON is over kMaxResultBytes is kept as an error
// instead, and all results together stay under kMaxTotalBytes. Safe to use
// from any thread.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/environment.h"
#include "core/json.h"

namespace havrel {

inline constexpr const char* kResultTooLargeMessage = "result too large to keep";

class ApprovalOutcomes {
 public:
  static constexpr size_t kMaxOutcomes = 100;
  static constexpr size_t kMaxResultBytes = 4 * 1024 * 1024;
  static constexpr size_t kMaxTotalBytes = 16 * 1024 * 1024;

  explicit ApprovalOutcomes(Environment& env);

  // {"state": "approved", "result": result}.
  void approved(const std::string& id, const Json& result);
  // {"state": "approved", "error": error}: the call ran and failed.
  void failed(const std::string& id, const std::string& error);
  // {"state": "denied"}.
  void denied(const std::string& id);
  // {"state": "withdrawn"}: dropped undecided when the mode became yolo.
  void withdrawn(const std::string& id);

  // The kept answer for the request, while within 300 s of its decision.
  std::optional<Json> find(const std::string& id);

  // Blocks until the request is decided, `timeout` of real time passed, or
  // giveUp() is true when waiters are woken: its kept answer, or nullopt.
  // giveUp runs with the outcomes locked, so it must not call back here.
  std::optional<Json> waitFor(const std::string& id, std::chrono::milliseconds timeout,
                              const std::function<bool()>& giveUp);
  // Wakes every waitFor to ask its giveUp again (an emergency stop).
  void wakeWaiters();

 private:
  struct Entry {
    Json answer;
    size_t bytes = 0;
    SteadyTime decidedAt;
  };
  void keep(const std::string& id, Json answer, size_t bytes);

  Environment& env_;
  std::mutex mu_;
  std::condition_variable decided_;  // notified whenever an answer is kept
  std::map<std::string, Entry> kept_;  // guarded by mu_
  size_t totalBytes_ = 0;              // guarded by mu_
};

}  // namespace havrel
