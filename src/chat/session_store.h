#pragma once
// Finished chat sessions kept for replay, each as its encoded event stream:
// the events never change, and the encoded text is both the smallest form to
// keep and the replay answer as it stands. Bounded by count and by the bytes
// of all kept streams; the least recently stored or replayed session goes
// first. Safe to use from any thread.
#include <cstddef>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace havrel {

class ChatSessionStore {
 public:
  static constexpr size_t kDefaultMaxCount = 100;
  static constexpr size_t kDefaultMaxBytes = size_t{64} << 20;

  // Keeps the stream under id as the most recently used session, then drops
  // the least recently used others until at most maxCount sessions of at
  // most maxBytes in all remain. The new session always stays, even alone
  // over maxBytes, so the id just handed out can be replayed. When id is
  // already kept nothing changes, stream is not moved from, and the answer
  // is false.
  bool keep(const std::string& id, std::string&& stream);

  // A copy of the kept stream, which becomes the most recently used; nullopt
  // for an id never kept or already dropped.
  std::optional<std::string> replay(const std::string& id);

  bool contains(const std::string& id) const;
  size_t size() const;
  size_t bytes() const;  // the sum of the kept streams' sizes
  size_t maxCount() const;
  size_t maxBytes() const;
  // New caps, applied from the next keep on.
  void setCaps(size_t maxCount, size_t maxBytes);

 private:
  struct Kept {
    std::string stream;
    std::list<std::string>::iterator place;  // this id's entry in byUse_
  };
  void dropLeastRecentlyUsed();

  mutable std::mutex mu_;
  std::map<std::string, Kept> byId_;  // all guarded by mu_
  std::list<std::string> byUse_;      // ids, most recently used first
  size_t bytes_ = 0;
  size_t maxCount_ = kDefaultMaxCount;
  size_t maxBytes_ = kDefaultMaxBytes;
};

}  // namespace havrel
