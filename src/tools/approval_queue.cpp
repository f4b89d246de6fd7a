#include "tools/approval_queue.h"

#include <algorithm>

#include "core/tokens.h"

namespace havrel {

ApprovalQueue::ApprovalQueue(Environment& env, size_t capacity) : env_(env), capacity_(capacity) {}

Result<std::string> ApprovalQueue::park(const Tool& tool, JsonMap args, std::string agent) {
  std::string id = randomId(16);
  SteadyTime now = env_.now();
  std::lock_guard lock(mu_);
  std::erase_if(pending_, [&](const auto& entry) { return now - entry.second.createdAt > kApprovalLifetime; });
  if (pending_.size() >= capacity_) return fail(kTooManyApprovalsMessage);
  pending_[id] = ApprovalRequest{id, &tool, std::move(args), now, std::move(agent)};
  return id;
}

std::optional<ApprovalRequest> ApprovalQueue::take(const std::string& id) {
  std::lock_guard lock(mu_);
  auto it = pending_.find(id);
  if (it == pending_.end()) return std::nullopt;
  ApprovalRequest request = std::move(it->second);
  pending_.erase(it);
  answering_.insert(id);
  return request;
}

void ApprovalQueue::answered(const std::string& id) {
  std::lock_guard lock(mu_);
  if (auto it = answering_.find(id); it != answering_.end()) answering_.erase(it);
}

bool ApprovalQueue::answering(const std::string& id) const {
  std::lock_guard lock(mu_);
  return answering_.contains(id);
}

bool ApprovalQueue::expired(const ApprovalRequest& request) const {
  return env_.now() - request.createdAt > kApprovalLifetime;
}

std::vector<ApprovalRequest> ApprovalQueue::clear() {
  std::lock_guard lock(mu_);
  std::vector<ApprovalRequest> dropped;
  dropped.reserve(pending_.size());
  for (auto& [id, request] : pending_) dropped.push_back(std::move(request));
  pending_.clear();
  return dropped;
}

size_t ApprovalQueue::size() const {
  std::lock_guard lock(mu_);
  return pending_.size();
}

std::optional<ApprovalRequest> ApprovalQueue::find(const std::string& id) const {
  std::lock_guard lock(mu_);
  auto it = pending_.find(id);
  if (it == pending_.end()) return std::nullopt;
  return it->second;
}

std::vector<ApprovalRequest> ApprovalQueue::list() const {
  SteadyTime now = env_.now();
  std::vector<ApprovalRequest> out;
  {
    std::lock_guard lock(mu_);
    for (const auto& [id, request] : pending_)
      if (now - request.createdAt <= kApprovalLifetime) out.push_back(request);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const ApprovalRequest& a, const ApprovalRequest& b) { return a.createdAt < b.createdAt; });
  return out;
}

size_t ApprovalQueue::capacity() const {
  std::lock_guard lock(mu_);
  return capacity_;
}

void ApprovalQueue::setCapacity(size_t capacity) {
  std::lock_guard lock(mu_);
  capacity_ = capacity;
}

}  // namespace havrel
