#pragma once
// How many threads fs.search and fs.outline walk a folder with. One worker
// means the plain depth-first walk on the calling thread; more means that
// many workers list folders and read files while the calling thread takes
// their findings in walk order (ordered_walk.h); the answers are the same.
// Process-wide: the default suits the machine (its hardware threads, at most
// 16); tests and benchmarks set their own. Not an argument of the tools.
#include <cstddef>

namespace havrel {

struct WalkThreads {
  int workers = 0;    // 0: the default
  size_t window = 0;  // listings and files done or under way ahead of the caller; 0: the default
};

// The values in force, defaults filled in: workers 1 .. 16, window >= 1.
WalkThreads walkThreads();

// Replaces the values for walks that start afterwards.
void setWalkThreads(WalkThreads threads);

}  // namespace havrel
