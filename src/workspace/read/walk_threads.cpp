#include "workspace/read/walk_threads.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace havrel {
namespace {

constexpr int kMaxWorkers = 16;
// Files and listings a worker may be ahead by: enough that a large file does
// not leave the other workers idle, few enough that findings the caller has
// not taken yet stay small.
constexpr size_t kWindowPerWorker = 8;

// A walk that its caps end within this time seldom gains from threads.
constexpr int64_t kAloneMicros = 2000;

std::atomic<int> requestedWorkers{0};
std::atomic<size_t> requestedWindow{0};
std::atomic<int64_t> requestedAlone{-1};

}  // namespace

WalkThreads walkThreads() {
  int workers = requestedWorkers.load(std::memory_order_relaxed);
  // Asked once: the system reads a file to answer.
  static const int hardwareThreads = static_cast<int>(std::thread::hardware_concurrency());
  if (workers <= 0) workers = hardwareThreads;
  workers = std::clamp(workers, 1, kMaxWorkers);
  size_t window = requestedWindow.load(std::memory_order_relaxed);
  if (window == 0) window = kWindowPerWorker * static_cast<size_t>(workers);
  int64_t alone = requestedAlone.load(std::memory_order_relaxed);
  if (alone < 0) alone = kAloneMicros;
  return WalkThreads{workers, window, alone};
}

void setWalkThreads(WalkThreads threads) {
  requestedWorkers.store(threads.workers, std::memory_order_relaxed);
  requestedWindow.store(threads.window, std::memory_order_relaxed);
  requestedAlone.store(threads.aloneMicros, std::memory_order_relaxed);
}

}  // namespace havrel
