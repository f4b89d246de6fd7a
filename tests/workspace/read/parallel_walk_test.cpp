// The threaded walks of fs.search and fs.outline answer exactly as the
// sequential walk does, over random trees and random calls, with worker
// counts from 2 to 16 and windows from 1 (the caller does most of the work
// itself) to 64 (workers run far ahead). Entries only POSIX systems make
// (links, pipes, paths too long to open) are in parallel_walk_posix_test.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "support/temp_folder.h"
#include "workspace/read/walk_comparison.h"

namespace havrel {
namespace {

using testing::ComparisonTally;
using testing::TempFolder;

// HAVREL_WALK_SEEDS raises the number of trees for a longer local run.
uint32_t seedCount(uint32_t fallback) {
  const char* value = std::getenv("HAVREL_WALK_SEEDS");
  return value && std::atoi(value) > 0 ? static_cast<uint32_t>(std::atoi(value)) : fallback;
}

TEST(ParallelWalk, AnswersEqualTheSequentialWalkOnRandomTrees) {
  testing::DefaultWalkThreadsAfter restore;
  ComparisonTally tally;
  // Kept to what Wine runs in a couple of minutes; HAVREL_WALK_SEEDS runs more.
  for (uint32_t seed = 1; seed <= seedCount(5); ++seed) {
    TempFolder dir;
    std::mt19937 random(seed);
    testing::makeRandomTree(dir, {}, random);
    testing::compareWalks(dir.path(), seed, 30, tally);
    if (HasFailure()) return;
  }
  // The trees gave answers worth comparing: results, and caps reached.
  EXPECT_GT(tally.withResults, tally.calls / 3);
  EXPECT_GT(tally.capped, tally.calls / 10);
}

TEST(ParallelWalk, SingleFilesAndEmptyOrMissingFolders) {
  testing::DefaultWalkThreadsAfter restore;
  TempFolder dir;
  std::string file = dir.write("one/config.json", "needle\nclass A {\n");
  dir.write("one/config.json.bak", "needle\n");
  std::filesystem::create_directories(testing::nativePath(dir.file("empty")));
  for (const std::string& root : {file, dir.file("empty"), dir.file("missing"), dir.path()}) {
    for (const auto& args : {JsonMap{{"path", root}, {"query", "needle"}, {"mode", "content"}},
                             JsonMap{{"path", root}, {"query", "config"}}}) {
      std::string sequential = testing::answerWith(fsSearch, args, {1, 0});
      EXPECT_EQ(testing::answerWith(fsSearch, args, {4, 0, 0}), sequential) << root;
    }
    JsonMap outline{{"path", root}, {"maxSymbols", 1}};
    EXPECT_EQ(testing::answerWith(fsOutline, outline, {4, 0, 0}), testing::answerWith(fsOutline, outline, {1, 0}))
        << root;
  }
}

}  // namespace
}  // namespace havrel
