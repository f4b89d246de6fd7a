#include "workspace/read/ordered_walk.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/paths.h"

namespace havrel {
namespace {

struct Task;

// One entry of a listed folder and what the walk does with it.
struct PlannedEntry {
  EntryPlan plan;
  std::string path;            // set when the entry is entered, scanned or reported
  std::unique_ptr<Task> task;  // set when it is entered or scanned
};

// A folder to list or a file to scan.
struct Task {
  enum class Stage { Waiting, Running, Done };

  std::string path;
  // The position in walk order: the parent's key followed by the entry's
  // index in the listing, four bytes, most significant first. Keys compare as
  // bytes, so a folder comes before its contents and siblings in name order.
  std::string key;
  bool isFolder = false;
  Stage stage = Stage::Waiting;
  std::exception_ptr failure;  // thrown by the rules while it ran
  // A folder's outcome.
  std::optional<Error> listingError;
  std::vector<PlannedEntry> entries;
  // A file's outcome.
  FileFindings findings;
};

struct WalkOrder {
  bool operator()(const Task* a, const Task* b) const { return a->key < b->key; }
};

std::string childKey(const std::string& parent, size_t index) {
  std::string key = parent;
  auto value = static_cast<uint32_t>(index);
  for (int shift = 24; shift >= 0; shift -= 8) key.push_back(static_cast<char>((value >> shift) & 0xFF));
  return key;
}

class Walk {
 public:
  Walk(WalkRules& rules, size_t window) : rules_(rules), window_(window) {}

  // Workers take the waiting task that comes first in walk order, so they
  // stay just ahead of the caller.
  void work() {
    ScanSpace space;
    std::unique_lock lock(mu_);
    for (;;) {
      while (!over_ && (waiting_.empty() || ahead_ >= window_)) {
        ++idleWorkers_;
        workAvailable_.wait(lock);
        --idleWorkers_;
      }
      if (over_) return;
      Task& task = **waiting_.begin();
      waiting_.erase(waiting_.begin());
      runLocked(task, space, lock);
    }
  }

  // Hands every entry under folder to the rules in walk order; false once
  // the rules said the walk is over.
  bool walkFolder(Task& folder, ScanSpace& space) {
    if (rules_.finished()) return false;
    take(folder, space);
    if (folder.listingError) {
      rules_.listingFailed(folder.path, *folder.listingError);
      return true;
    }
    for (auto& entry : folder.entries) {
      if (rules_.finished()) return false;
      if (entry.plan.reported) rules_.reported(entry.path, entry.plan.enter);
      if (entry.plan.enter) {
        if (!walkFolder(*entry.task, space)) return false;
      } else if (entry.plan.scan) {
        take(*entry.task, space);
        rules_.scanned(entry.path, entry.task->findings);
      }
      // Everything under the entry has been taken: no worker holds it.
      entry.task.reset();
    }
    return true;
  }

  // Queues the root folder; the caller walks it with walkFolder.
  Task& start(const std::string& root) {
    root_.path = root;
    root_.isFolder = true;
    std::lock_guard lock(mu_);
    waiting_.insert(&root_);
    return root_;
  }

  // Ends the walk: queued work is dropped and idle workers return.
  void end() {
    std::lock_guard lock(mu_);
    over_ = true;
    waiting_.clear();
    workAvailable_.notify_all();
  }

 private:
  // Runs a task taken from the queue (lock held on entry and on return).
  void runLocked(Task& task, ScanSpace& space, std::unique_lock<std::mutex>& lock) {
    task.stage = Task::Stage::Running;
    ++ahead_;
    lock.unlock();
    try {
      if (task.isFolder) {
        list(task, space);
      } else {
        task.findings = rules_.scan(task.path, space);
      }
    } catch (...) {
      task.failure = std::current_exception();
    }
    lock.lock();
    task.stage = Task::Stage::Done;
    size_t queued = 0;
    if (!over_) {
      for (auto& entry : task.entries) {
        if (!entry.task) continue;
        waiting_.insert(entry.task.get());
        ++queued;
      }
    }
    if (queued > 0 && idleWorkers_ > 0) {
      if (queued == 1) {
        workAvailable_.notify_one();
      } else {
        workAvailable_.notify_all();
      }
    }
    if (awaited_ == &task) taskDone_.notify_one();
  }

  // Waits until the task is done and takes its outcome out of the window.
  // Meanwhile the caller works too: it runs the task itself when no worker
  // has started it (so it never waits for work that cannot start), and
  // otherwise the next waiting task in walk order, as a worker would.
  void take(Task& task, ScanSpace& space) {
    std::unique_lock lock(mu_);
    while (task.stage != Task::Stage::Done) {
      if (task.stage == Task::Stage::Waiting) {
        waiting_.erase(&task);
        runLocked(task, space, lock);
      } else if (!waiting_.empty() && ahead_ < window_) {
        Task& next = **waiting_.begin();
        waiting_.erase(waiting_.begin());
        runLocked(next, space, lock);
      } else {
        awaited_ = &task;
        taskDone_.wait(lock);
        awaited_ = nullptr;
      }
    }
    --ahead_;
    if (idleWorkers_ > 0 && !waiting_.empty()) workAvailable_.notify_one();
    lock.unlock();
    if (task.failure) std::rethrow_exception(task.failure);
  }

  void list(Task& folder, ScanSpace& space) const {
    auto listing = platform::listFolder(folder.path);
    if (!listing) {
      folder.listingError = std::move(listing.error());
      return;
    }
    folder.entries.resize(listing->size());
    for (size_t i = 0; i < listing->size(); ++i) {
      const auto& entry = (*listing)[i];
      PlannedEntry& planned = folder.entries[i];
      // The path is only made when needed: most entries of a name search
      // are skipped.
      bool known = entry.type != platform::EntryType::Unknown;
      if (!known) planned.path = platform::childPath(folder.path, entry.name);
      bool isFolder = platform::entryIsFolder(entry, planned.path);
      planned.plan = rules_.plan(entry.name, isFolder, space);
      if (!planned.plan.enter && !planned.plan.scan && !planned.plan.reported) {
        planned.path.clear();
        continue;
      }
      if (known) planned.path = platform::childPath(folder.path, entry.name);
      if (!planned.plan.enter && !planned.plan.scan) continue;
      planned.task = std::make_unique<Task>();
      planned.task->path = planned.path;
      planned.task->key = childKey(folder.key, i);
      planned.task->isFolder = planned.plan.enter;
    }
  }

  WalkRules& rules_;
  const size_t window_;
  Task root_;

  std::mutex mu_;
  std::condition_variable workAvailable_;  // workers wait here
  std::condition_variable taskDone_;       // the caller waits here
  std::set<Task*, WalkOrder> waiting_;     // queued, not started, in walk order
  size_t ahead_ = 0;                       // started and not yet taken by the caller
  int idleWorkers_ = 0;
  Task* awaited_ = nullptr;  // what the caller waits for
  bool over_ = false;
};

// Ends the walk and joins the workers however the caller leaves.
struct Workers {
  Walk& walk;
  std::vector<std::thread> threads;
  ~Workers() {
    walk.end();
    for (auto& thread : threads) thread.join();
  }
};

}  // namespace

void walkInOrder(const std::string& root, WalkRules& rules, WalkThreads threads) {
  Walk walk(rules, threads.window > 0 ? threads.window : 1);
  Task& top = walk.start(root);
  Workers workers{walk, {}};
  // The caller works as well, so it is one of the workers.
  for (int i = 1; i < threads.workers; ++i) {
    try {
      workers.threads.emplace_back([&walk] { walk.work(); });
    } catch (const std::system_error&) {
      break;  // the caller does what the missing workers would have done
    }
  }
  ScanSpace space;
  walk.walkFolder(top, space);
}

}  // namespace havrel
