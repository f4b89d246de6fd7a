#include "workspace/read/ordered_walk.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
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
  std::unique_ptr<Task> task;  // a folder's listing; for a file, its group, held by the group's last file
  Task* group = nullptr;       // a scanned file's group
  size_t slot = 0;             // the file's place in its group
};

// A folder to list, or a group of files of one folder to scan.
struct Task {
  enum class Stage { Waiting, Running, Done };

  // The position in walk order: the parent's key followed by the index of
  // the (first) entry in the listing, four bytes, most significant first.
  // Keys compare as bytes, so a folder comes before its contents and
  // siblings in name order.
  std::string key;
  bool isFolder = false;
  Stage stage = Stage::Waiting;
  std::exception_ptr failure;  // thrown by the rules while it ran

  // A folder: its path and outcome. Entries before `planned` are planned
  // for the queues; the caller plans the others itself as it reaches them.
  // A folder listed while the caller walks alone has none planned until the
  // other workers start; then the rest of it is planned at once, and every
  // later listing is planned whole.
  std::string path;
  std::optional<Error> listingError;
  std::vector<platform::FolderEntry> listing;
  std::vector<PlannedEntry> entries;
  size_t planned = 0;
  size_t walking = 0;  // the entry the caller is at

  // A group: the files' paths (in the folder's entries) and their findings.
  std::vector<const std::string*> files;
  std::vector<FileFindings> findings;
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

  // The caller calls start once it has walked alone until startAt.
  void startWorkersAt(std::chrono::steady_clock::time_point startAt, std::function<void()> start) {
    startAt_ = startAt;
    startWorkers_ = std::move(start);
  }

  void work() {
    ScanSpace space;
    std::unique_lock lock(mu_);
    for (;;) {
      Task* task = startNextLocked();
      if (!task) {
        if (over_) return;
        ++idleWorkers_;
        workAvailable_.wait(lock);
        --idleWorkers_;
        continue;
      }
      run(*task, space, lock);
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
    for (size_t i = 0; i < folder.entries.size(); ++i) {
      if (rules_.finished()) return false;
      folder.walking = i;
      if (i >= folder.planned) {
        if (!walkEntryAlone(folder, i, space)) return false;
        continue;
      }
      PlannedEntry& entry = folder.entries[i];
      if (entry.plan.reported) rules_.reported(entry.path, entry.plan.enter);
      if (entry.plan.enter) {
        if (!walkFolder(*entry.task, space)) return false;
      } else if (entry.plan.scan) {
        if (entry.slot == 0) take(*entry.group, space);
        filesHandedOver_.fetch_add(1, std::memory_order_relaxed);
        rules_.scanned(entry.path, entry.group->findings[entry.slot]);
      }
      // Everything under the entry has been taken: no thread holds it.
      entry.task.reset();
    }
    return true;
  }

  // An entry the caller reached before the other workers started, handled
  // as the sequential walk would: planned now, a file scanned on the spot.
  bool walkEntryAlone(Task& folder, size_t index, ScanSpace& space) {
    PlannedEntry& entry = folder.entries[index];
    planEntry(folder, index, space);
    if (entry.plan.reported) rules_.reported(entry.path, entry.plan.enter);
    if (entry.plan.enter) {
      entry.task = newFolderTask(folder, index, entry.path);
      // Cut short, the walk keeps what workers may hold until they stop.
      if (!walkFolder(*entry.task, space)) return false;
      entry.task.reset();
      return true;
    }
    if (entry.plan.scan) {
      startWorkersWhenDue(space);
      FileFindings findings = rules_.scan(entry.path, {}, space);
      filesHandedOver_.fetch_add(1, std::memory_order_relaxed);
      rules_.scanned(entry.path, findings);
    }
    return true;
  }

  // The root folder; the caller walks it with walkFolder.
  Task& start(const std::string& root) {
    root_.path = root;
    root_.isFolder = true;
    return root_;
  }

  // Until the other workers start, the caller alone runs what it takes, so
  // nothing is queued. Called before they start: queues the work listed so
  // far and not yet started, and whatever is listed from now on.
  void openQueues(ScanSpace& space) {
    planAhead(root_, space);
    std::lock_guard lock(mu_);
    queueing_ = true;
    queueWaiting(root_);
  }

  // Ends the walk: queued work is dropped, groups under way stop after their
  // current file, and idle workers return.
  void end() {
    {
      std::lock_guard lock(mu_);
      over_ = true;
      waitingFolders_.clear();
      waitingGroups_.clear();
    }
    workAvailable_.notify_all();
  }

 private:
  // Plans the entries after the caller's in every folder it walks alone:
  // the folders from the root down to where it is.
  void planAhead(Task& folder, ScanSpace& space) {
    if (folder.stage != Task::Stage::Done || folder.listingError || folder.planned > 0) return;
    if (folder.walking >= folder.entries.size()) return;
    if (PlannedEntry& inside = folder.entries[folder.walking]; inside.plan.enter && inside.task)
      planAhead(*inside.task, space);
    planEntries(folder, folder.walking + 1, space);
  }

  // Calls start once the caller has walked alone until startAt.
  void startWorkersWhenDue(ScanSpace& space) {
    if (startWorkers_ && std::chrono::steady_clock::now() >= startAt_) {
      openQueues(space);
      std::exchange(startWorkers_, nullptr)();
    }
  }

  void queueWaiting(Task& task) {
    if (task.stage == Task::Stage::Waiting) {
      (task.isFolder ? waitingFolders_ : waitingGroups_).insert(&task);
      return;
    }
    if (task.stage != Task::Stage::Done || !task.isFolder) return;
    for (auto& entry : task.entries)
      if (entry.task) queueWaiting(*entry.task);
  }

  // The waiting task a thread should start next, marked as running, or null
  // when none may start. Listings go first, so the tree unfolds ahead of the
  // files and threads seldom find nothing to do; each kind has its window.
  Task* startNextLocked() {
    Task* task = nullptr;
    if (!waitingFolders_.empty() && foldersAhead_ < windowNow()) {
      task = *waitingFolders_.begin();
      waitingFolders_.erase(waitingFolders_.begin());
    } else if (!waitingGroups_.empty() && groupsAhead_ < windowNow()) {
      task = *waitingGroups_.begin();
      waitingGroups_.erase(waitingGroups_.begin());
    } else {
      return nullptr;
    }
    markRunning(*task);
    return task;
  }

  bool startable() const {
    return (!waitingFolders_.empty() && foldersAhead_ < windowNow()) ||
           (!waitingGroups_.empty() && groupsAhead_ < windowNow());
  }

  // The window opens as the caller takes work: a walk that its caps end
  // after a few files (a common word, an outline of a few files) starts
  // little that it then drops; a long walk soon runs with the whole window.
  size_t windowNow() const { return std::min(window_, 1 + taken_ / 4); }

  // Groups grow the same way, from one file to kWalkFilesPerGroup.
  size_t groupSizeNow() const {
    return std::min(kWalkFilesPerGroup, 1 + filesHandedOver_.load(std::memory_order_relaxed) / 8);
  }

  void markRunning(Task& task) {
    task.stage = Task::Stage::Running;
    ++(task.isFolder ? foldersAhead_ : groupsAhead_);
  }

  // Runs a started task without the lock (held on entry and on return) and
  // publishes its outcome; wakes whoever waits for what it brings.
  void run(Task& task, ScanSpace& space, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    try {
      if (task.isFolder) {
        list(task, space);
      } else {
        scanGroup(task, space);
      }
    } catch (...) {
      task.failure = std::current_exception();
    }
    lock.lock();
    task.stage = Task::Stage::Done;
    size_t queued = 0;
    if (queueing_ && !over_ && !task.failure) {
      for (auto& entry : task.entries) {
        if (!entry.task) continue;
        (entry.task->isFolder ? waitingFolders_ : waitingGroups_).insert(entry.task.get());
        ++queued;
      }
    }
    bool wakeCaller = awaited_ == &task;
    size_t wakeWorkers = std::min(queued, static_cast<size_t>(idleWorkers_));
    if (!wakeCaller && wakeWorkers == 0) return;
    lock.unlock();
    if (wakeCaller) taskDone_.notify_one();
    if (wakeWorkers == 1) workAvailable_.notify_one();
    if (wakeWorkers > 1) workAvailable_.notify_all();
    lock.lock();
  }

  // Waits until the task is done and takes its outcome out of the window.
  // Meanwhile the caller works too: it runs the task itself when no thread
  // has started it (so it never waits for work that cannot start), and
  // otherwise the next task in walk order, as a worker would.
  void take(Task& task, ScanSpace& space) {
    startWorkersWhenDue(space);
    std::unique_lock lock(mu_);
    while (task.stage != Task::Stage::Done) {
      if (task.stage == Task::Stage::Waiting) {
        (task.isFolder ? waitingFolders_ : waitingGroups_).erase(&task);
        markRunning(task);
        run(task, space, lock);
      } else if (Task* other = startNextLocked()) {
        run(*other, space, lock);
      } else {
        awaited_ = &task;
        taskDone_.wait(lock);
        awaited_ = nullptr;
      }
    }
    --(task.isFolder ? foldersAhead_ : groupsAhead_);
    ++taken_;
    bool wakeWorker = idleWorkers_ > 0 && startable();
    lock.unlock();
    if (wakeWorker) workAvailable_.notify_one();
    if (task.failure) std::rethrow_exception(task.failure);
  }

  void list(Task& folder, ScanSpace& space) const {
    auto listing = platform::listFolder(folder.path);
    if (!listing) {
      folder.listingError = std::move(listing.error());
      return;
    }
    folder.listing = std::move(*listing);
    folder.entries.resize(folder.listing.size());
    // Alone, the caller plans each entry when it gets to it, as the
    // sequential walk does: a walk its caps end early plans no more.
    if (!queueing_) return;
    planEntries(folder, 0, space);
  }

  // What the rules do with one entry and, when anything, its path.
  void planEntry(Task& folder, size_t index, ScanSpace& space) const {
    const platform::FolderEntry& entry = folder.listing[index];
    PlannedEntry& planned = folder.entries[index];
    // The path is only made when needed: most entries of a name search
    // are skipped.
    bool known = entry.type != platform::EntryType::Unknown;
    if (!known) planned.path = platform::childPath(folder.path, entry.name);
    bool isFolder = platform::entryIsFolder(entry, planned.path);
    planned.plan = rules_.plan(entry.name, isFolder, space);
    if (!planned.plan.enter && !planned.plan.scan && !planned.plan.reported) {
      planned.path.clear();
      return;
    }
    if (known) planned.path = platform::childPath(folder.path, entry.name);
  }

  static std::unique_ptr<Task> newFolderTask(const Task& parent, size_t index, const std::string& path) {
    auto task = std::make_unique<Task>();
    task->path = path;
    task->key = childKey(parent.key, index);
    task->isFolder = true;
    return task;
  }

  // Plans the entries from index from on into listings and groups of files
  // for the queues.
  void planEntries(Task& folder, size_t from, ScanSpace& space) const {
    folder.planned = folder.entries.size();
    // The group being filled and its last file so far, which owns it once
    // the group is closed.
    std::unique_ptr<Task> group;
    PlannedEntry* groupEnd = nullptr;
    const size_t groupSize = groupSizeNow();
    auto closeGroup = [&] {
      if (group) groupEnd->task = std::move(group);
    };
    for (size_t i = from; i < folder.entries.size(); ++i) {
      planEntry(folder, i, space);
      PlannedEntry& planned = folder.entries[i];
      if (planned.plan.enter) {
        // A group never spans a subfolder, so groups stay in walk order.
        closeGroup();
        planned.task = newFolderTask(folder, i, planned.path);
      } else if (planned.plan.scan) {
        if (group && group->files.size() == groupSize) closeGroup();
        if (!group) {
          group = std::make_unique<Task>();
          group->key = childKey(folder.key, i);
        }
        planned.group = group.get();
        planned.slot = group->files.size();
        group->files.push_back(&planned.path);
        groupEnd = &planned;
      }
    }
    closeGroup();
    // Every entry is planned: the names are no longer needed.
    folder.listing = {};
  }

  void scanGroup(Task& group, ScanSpace& space) const {
    group.findings.resize(group.files.size());
    FindingsBefore before;
    for (size_t i = 0; i < group.files.size(); ++i) {
      if (over_.load(std::memory_order_relaxed)) return;
      group.findings[i] = rules_.scan(*group.files[i], before, space);
      before.items += group.findings[i].items.size();
      if (!group.findings[i].items.empty()) ++before.filesWithItems;
    }
  }

  WalkRules& rules_;
  const size_t window_;
  Task root_;
  // Only the caller's: when and how the other workers start.
  std::chrono::steady_clock::time_point startAt_;
  std::function<void()> startWorkers_;

  std::mutex mu_;
  std::condition_variable workAvailable_;      // workers wait here
  std::condition_variable taskDone_;           // the caller waits here
  std::set<Task*, WalkOrder> waitingFolders_;  // queued, not started, in walk order
  std::set<Task*, WalkOrder> waitingGroups_;
  size_t foldersAhead_ = 0;  // started and not yet taken by the caller
  size_t groupsAhead_ = 0;
  size_t taken_ = 0;                           // listings and groups the caller took
  std::atomic<size_t> filesHandedOver_{0};     // read by threads that group files
  int idleWorkers_ = 0;
  Task* awaited_ = nullptr;  // what the caller waits for
  // Written by the caller alone, before the other workers start.
  bool queueing_ = false;
  std::atomic<bool> over_{false};
};

// Starts the other workers; ends the walk and joins them however the caller
// leaves.
struct Workers {
  Walk& walk;
  int wanted;
  std::vector<std::thread> threads;

  void start() {
    for (int i = 0; i < wanted; ++i) {
      try {
        threads.emplace_back([this] { walk.work(); });
      } catch (const std::system_error&) {
        break;  // the caller does what the missing workers would have done
      }
    }
  }

  ~Workers() {
    walk.end();
    for (auto& thread : threads) thread.join();
  }
};

}  // namespace

void walkInOrder(const std::string& root, WalkRules& rules, WalkThreads threads) {
  Walk walk(rules, threads.window > 0 ? threads.window : 1);
  Task& top = walk.start(root);
  // The caller works as well, so it is one of the workers.
  Workers workers{walk, threads.workers - 1, {}};
  ScanSpace space;
  if (threads.aloneMicros <= 0) {
    walk.openQueues(space);
    workers.start();
  } else {
    walk.startWorkersAt(std::chrono::steady_clock::now() + std::chrono::microseconds(threads.aloneMicros),
                        [&workers] { workers.start(); });
  }
  walk.walkFolder(top, space);
}

}  // namespace havrel
