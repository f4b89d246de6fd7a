#pragma once
// How many threads fs.search and fs.outline walk a folder with. One worker
// means the plain depth-first walk on the calling thread; more means that
// many workers list folders and read files while the calling thread takes
// their findings in walk order (ordered_walk.h); the answers are the same.
// Process-wide: the default suits the machine (its hardware threads, at most
// 16); tests and benchmarks set their own. Not an argument of the tools.
#include <cstddef>
#include <cstdint>

namespace havrel {

struct WalkThreads {
  int workers = 0;    // 0: the default
  size_t window = 0;  // listings and groups of files done or under way ahead of the caller; 0: the default
  // How long the calling thread walks alone before the other workers start,
  // so walks that end sooner (a common word, a small folder) start no
  // thread. Negative: the default.
  int64_t aloneMicros = -1;
};

// The values in force, defaults filled in: workers 1 .. 16, window >= 1,
// aloneMicros >= 0.
WalkThreads walkThreads();

// Replaces the values for walks that start afterwards.
void setWalkThreads(WalkThreads threads);

}  // namespace havrel
