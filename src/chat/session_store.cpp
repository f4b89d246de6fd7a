/*
 * Keeps encoded session streams by id in least-recently-used order. byId_ holds each stream with
 * an iterator to its id in byUse_, so both always hold the same ids. keep adds at the front of
 * byUse_ and evicts from the back, and replay moves an id to the front. Every public method locks
 * mu_.
 */
#include "chat/session_store.h"

#include <utility>

namespace havrel {

// The caller holds mu_ and byUse_ is not empty. Because the two containers hold the same ids, the
// find always succeeds.
void ChatSessionStore::dropLeastRecentlyUsed() {
  auto it = byId_.find(byUse_.back());
  bytes_ -= it->second.stream.size();
  byId_.erase(it);
  byUse_.pop_back();
}

bool ChatSessionStore::keep(const std::string& id, std::string&& stream) {
  std::lock_guard lock(mu_);
  auto [it, added] = byId_.try_emplace(id);
  if (!added) return false;
  bytes_ += stream.size();
  it->second.stream = std::move(stream);
  byUse_.push_front(id);
  it->second.place = byUse_.begin();
  while (byId_.size() > 1 && (byId_.size() > maxCount_ || bytes_ > maxBytes_)) dropLeastRecentlyUsed();
  return true;
}

std::optional<std::string> ChatSessionStore::replay(const std::string& id) {
  std::lock_guard lock(mu_);
  auto it = byId_.find(id);
  if (it == byId_.end()) return std::nullopt;
  // splice relinks the node without invalidating iterators, so every stored place stays valid.
  byUse_.splice(byUse_.begin(), byUse_, it->second.place);
  return it->second.stream;
}

bool ChatSessionStore::contains(const std::string& id) const {
  std::lock_guard lock(mu_);
  return byId_.contains(id);
}

size_t ChatSessionStore::size() const {
  std::lock_guard lock(mu_);
  return byId_.size();
}

size_t ChatSessionStore::bytes() const {
  std::lock_guard lock(mu_);
  return bytes_;
}

size_t ChatSessionStore::maxCount() const {
  std::lock_guard lock(mu_);
  return maxCount_;
}

size_t ChatSessionStore::maxBytes() const {
  std::lock_guard lock(mu_);
  return maxBytes_;
}

void ChatSessionStore::setCaps(size_t maxCount, size_t maxBytes) {
  std::lock_guard lock(mu_);
  // Lower caps evict nothing here; the next keep trims.
  maxCount_ = maxCount;
  maxBytes_ = maxBytes;
}

}  // namespace havrel
