#include "tools/approval_outcomes.h"

#include <algorithm>

#include "tools/approval_queue.h"

namespace havrel {

ApprovalOutcomes::ApprovalOutcomes(Environment& env) : env_(env) {}

void ApprovalOutcomes::approved(const std::string& id, const Json& result) {
  size_t bytes = encodeJsonCompact(result).size();
  if (bytes > kMaxResultBytes) return failed(id, kResultTooLargeMessage);
  keep(id, JsonMap{{"state", "approved"}, {"result", result}}, bytes);
}

void ApprovalOutcomes::failed(const std::string& id, const std::string& error) {
  keep(id, JsonMap{{"state", "approved"}, {"error", error}}, error.size());
}

void ApprovalOutcomes::denied(const std::string& id) { keep(id, JsonMap{{"state", "denied"}}, 0); }

void ApprovalOutcomes::withdrawn(const std::string& id) { keep(id, JsonMap{{"state", "withdrawn"}}, 0); }

void ApprovalOutcomes::keep(const std::string& id, Json answer, size_t bytes) {
  SteadyTime now = env_.now();
  std::lock_guard lock(mu_);
  auto drop = [&](std::map<std::string, Entry>::iterator it) {
    totalBytes_ -= it->second.bytes;
    return kept_.erase(it);
  };
  for (auto it = kept_.begin(); it != kept_.end();)
    it = now - it->second.decidedAt > kApprovalLifetime ? drop(it) : std::next(it);
  if (auto same = kept_.find(id); same != kept_.end()) drop(same);
  while (!kept_.empty() && (kept_.size() >= kMaxOutcomes || totalBytes_ + bytes > kMaxTotalBytes)) {
    auto oldest = std::ranges::min_element(
        kept_, [](const auto& a, const auto& b) { return a.second.decidedAt < b.second.decidedAt; });
    drop(oldest);
  }
  kept_[id] = Entry{std::move(answer), bytes, now};
  totalBytes_ += bytes;
  decided_.notify_all();
}

std::optional<Json> ApprovalOutcomes::waitFor(const std::string& id, std::chrono::milliseconds timeout,
                                              const std::function<bool()>& giveUp) {
  std::unique_lock lock(mu_);
  decided_.wait_for(lock, timeout, [&] { return kept_.contains(id) || giveUp(); });
  auto it = kept_.find(id);
  if (it == kept_.end()) return std::nullopt;
  return it->second.answer;
}

void ApprovalOutcomes::wakeWaiters() {
  std::lock_guard lock(mu_);
  decided_.notify_all();
}

std::optional<Json> ApprovalOutcomes::find(const std::string& id) {
  SteadyTime now = env_.now();
  std::lock_guard lock(mu_);
  auto it = kept_.find(id);
  if (it == kept_.end() || now - it->second.decidedAt > kApprovalLifetime) return std::nullopt;
  return it->second.answer;
}

}  // namespace havrel
