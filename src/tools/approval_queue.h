#pragma once
// Tool calls parked until the user answers them. A request lives 300 seconds;
// at most `capacity` wait at once, so unanswered requests cannot pile up.
// Safe to use from any thread.
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/environment.h"
#include "core/error.h"
#include "core/json.h"
#include "tools/registry.h"

namespace havrel {

// How long a parked call waits for its answer.
inline constexpr std::chrono::seconds kApprovalLifetime{300};

// The refusal to park a call while `capacity` requests are pending.
inline constexpr const char* kTooManyApprovalsMessage = "Too many pending approvals.";

struct ApprovalRequest {
  std::string id;
  const Tool* tool = nullptr;
  JsonMap args;
  SteadyTime createdAt;
  std::string agent;  // the agent that asked, empty for the page's calls
};

class ApprovalQueue {
 public:
  static constexpr size_t kDefaultCapacity = 100;

  // Times requests by env's clock.
  explicit ApprovalQueue(Environment& env, size_t capacity = kDefaultCapacity);

  // Drops requests older than 300 seconds, then parks the call and returns
  // its 16-character id; with `capacity` requests still pending it parks
  // nothing and fails with kTooManyApprovalsMessage. agent names the agent
  // that asked (empty: the page).
  Result<std::string> park(const Tool& tool, JsonMap args, std::string agent = {});

  // Removes and returns the request with this id; nullopt when unknown. The
  // request counts as being answered (answering) until answered(id), so that
  // a call approved and still running is not reported as unknown.
  std::optional<ApprovalRequest> take(const std::string& id);
  void answered(const std::string& id);
  bool answering(const std::string& id) const;

  // Whether the request has outlived its 300 seconds now.
  bool expired(const ApprovalRequest& request) const;

  // Drops every pending request and returns them.
  std::vector<ApprovalRequest> clear();

  size_t size() const;
  // A copy of the pending request with this id, if any.
  std::optional<ApprovalRequest> find(const std::string& id) const;

  // Copies of the requests still within their 300 seconds, oldest first.
  std::vector<ApprovalRequest> list() const;

  // The clock the requests are timed by.
  Environment& environment() const { return env_; }

  size_t capacity() const;
  void setCapacity(size_t capacity);

 private:
  Environment& env_;
  mutable std::mutex mu_;
  std::map<std::string, ApprovalRequest> pending_;  // guarded by mu_
  std::multiset<std::string> answering_;            // guarded by mu_
  size_t capacity_;                                 // guarded by mu_
};

}  // namespace havrel
