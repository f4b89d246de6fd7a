#pragma once
// Runs random fs.search and fs.outline calls over a tree with one worker (the
// sequential walk) and with several worker counts and windows, and fails the
// test with the seed, the call and the first difference when any answer
// differs by a byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "core/json.h"
#include "workspace/read/outline.h"
#include "workspace/read/random_tree.h"
#include "workspace/read/search.h"
#include "workspace/read/walk_threads.h"

namespace havrel::testing {

// Puts the default thread settings back when a test ends.
struct DefaultWalkThreadsAfter {
  ~DefaultWalkThreadsAfter() { setWalkThreads({}); }
};

inline std::string answerWith(ToolResult (*tool)(const JsonMap&), const JsonMap& args, WalkThreads threads) {
  setWalkThreads(threads);
  ToolResult result = tool(args);
  return result ? encodeJsonIndented(*result) : "error: " + result.error().message;
}

inline std::string firstDifference(const std::string& expected, const std::string& actual) {
  size_t at = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end()).first - expected.begin();
  size_t from = at > 300 ? at - 300 : 0;
  return "sequential, from byte " + std::to_string(from) + ":\n" + expected.substr(from, 600) + "\nthreaded:\n" +
         actual.substr(from, 600);
}

// What the calls of one tree showed, so a test can tell that the trees were
// not trivial: answers with results, answers cut by a cap.
struct ComparisonTally {
  int calls = 0;
  int withResults = 0;
  int capped = 0;
  int withErrorEntries = 0;
};

inline void compareWalks(const std::string& root, uint32_t seed, int calls, ComparisonTally& tally) {
  // Workers from the start, except the last three: they join a walk under way.
  const WalkThreads settings[] = {{2, 1, 0},   {2, 0, 0},  {3, 2, 0},   {8, 64, 0},
                                  {16, 3, 0},  {3, 4, 1},  {4, 2, 200}, {2, 0, 600}};
  std::mt19937 random(seed);
  for (int call = 0; call < calls; ++call) {
    bool outline = random() % 3 == 0;
    JsonMap args = outline ? randomOutlineArgs(root, random) : randomSearchArgs(root, random);
    ToolResult (*tool)(const JsonMap&) = outline ? fsOutline : fsSearch;
    std::string sequential = answerWith(tool, args, {1, 0});
    for (const auto& threads : settings) {
      std::string threaded = answerWith(tool, args, threads);
      if (threaded != sequential) {
        ADD_FAILURE() << "seed " << seed << ", call " << call << ": " << (outline ? "fs.outline " : "fs.search ")
                      << encodeJsonCompact(Json(args)) << " with " << threads.workers << " workers, window "
                      << threads.window << ", alone for " << threads.aloneMicros << " us\n"
                      << firstDifference(sequential, threaded);
        return;
      }
    }
    ++tally.calls;
    ToolResult result = tool(args);
    if (!result) continue;
    if (outline) {
      if (result->at("totalFiles").asInt() > 0) ++tally.withResults;
      if (result->at("truncated").asBool()) ++tally.capped;
      continue;
    }
    int64_t total = result->at("total").asInt();
    if (total > 0) ++tally.withResults;
    if (total == args.at("maxResults").asInt()) ++tally.capped;
    for (const auto& item : result->at("results").asArray())
      if (item.find("type")->asString() == "error") {
        ++tally.withErrorEntries;
        break;
      }
  }
}

}  // namespace havrel::testing
