// The threaded walk itself: the caller gets entries in the sequential walk's
// order, workers never hold more than the window ahead of the caller, the
// walk stops starting work once the rules say it is over, and an exception
// thrown on a worker reaches the caller.
#include "workspace/read/ordered_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <thread>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "support/temp_folder.h"

namespace havrel {
namespace {

using testing::TempFolder;

// Enters every folder and scans every file; records what the caller gets.
class RecordingRules : public WalkRules {
 public:
  size_t finishAfter = std::numeric_limits<size_t>::max();  // files the caller takes
  std::string throwOn;                                       // a file whose scan throws
  bool slowCaller = false;                                   // the caller dawdles over each file

  std::vector<std::string> taken;
  size_t mostBefore = 0;  // the most files a file was told its group had before it
  mutable std::atomic<int> scans{0};
  mutable std::atomic<int> outstanding{0};  // scans started and not yet taken
  mutable std::atomic<int> mostOutstanding{0};

  EntryPlan plan(std::string_view, bool isFolder, ScanSpace&) const override {
    EntryPlan plan;
    plan.enter = isFolder;
    plan.scan = !isFolder;
    return plan;
  }

  FileFindings scan(const std::string& path, const FindingsBefore& before, ScanSpace&) const override {
    ++scans;
    int now = ++outstanding;
    int most = mostOutstanding.load();
    while (now > most && !mostOutstanding.compare_exchange_weak(most, now)) {
    }
    if (!throwOn.empty() && path.ends_with(throwOn)) throw std::runtime_error("scan failed");
    EXPECT_EQ(before.items, 2 * before.filesWithItems);  // every file yields two items
    FileFindings findings;
    findings.items.push_back(path);
    findings.items.push_back(static_cast<int64_t>(before.filesWithItems));
    return findings;
  }

  bool finished() override { return taken.size() >= finishAfter; }
  void listingFailed(const std::string& folder, const Error&) override { taken.push_back("error " + folder); }
  void reported(const std::string& path, bool) override { taken.push_back("reported " + path); }
  void scanned(const std::string& path, FileFindings& findings) override {
    --outstanding;
    if (slowCaller) std::this_thread::sleep_for(std::chrono::microseconds(300));
    ASSERT_EQ(findings.items.size(), 2u);
    EXPECT_EQ(findings.items[0].asString(), path);
    // A group's files are files of one folder, handed over one after another.
    auto before = static_cast<size_t>(findings.items[1].asInt());
    size_t filesJustBefore = 0;
    std::string folder = platform::parentFolder(path);
    for (auto earlier = taken.rbegin(); earlier != taken.rend() && platform::parentFolder(*earlier) == folder;
         ++earlier)
      ++filesJustBefore;
    EXPECT_LE(before, filesJustBefore) << path;
    mostBefore = std::max(mostBefore, before);
    taken.push_back(path);
  }
};

// Files in the order of a plain depth-first walk in name order.
void filesInWalkOrder(const std::string& folder, std::vector<std::string>& out) {
  auto listing = platform::listFolder(folder);
  ASSERT_TRUE(listing.has_value());
  for (const auto& entry : *listing) {
    std::string path = platform::childPath(folder, entry.name);
    if (platform::entryIsFolder(entry, path)) {
      filesInWalkOrder(path, out);
    } else {
      out.push_back(path);
    }
  }
}

// 6 folders of 8 subfolders of 8 files, and two files at the top.
void makeWideTree(const TempFolder& dir) {
  for (int a = 0; a < 6; ++a)
    for (int b = 0; b < 8; ++b)
      for (int c = 0; c < 8; ++c)
        dir.write("f" + std::to_string(a) + "/s" + std::to_string(b) + "/x" + std::to_string(c) + ".txt", "x");
  dir.write("Top.txt", "x");  // upper case sorts before the folders
  dir.write("top2.txt", "x");
}

TEST(OrderedWalk, WalkOrderAndTheWindowHold) {
  TempFolder dir;
  makeWideTree(dir);
  std::vector<std::string> expected;
  filesInWalkOrder(dir.path(), expected);
  ASSERT_EQ(expected.size(), 6u * 8 * 8 + 2);
  struct {
    int workers;
    size_t window;
    int64_t aloneMicros;
  } settings[] = {{1, 1, 0}, {3, 1, 0}, {3, 4, 0}, {8, 5, 0}, {16, 64, 0},
                  // The caller takes 300 us a file: the others join some two,
                  // seven and sixteen files in, inside folders it walks alone.
                  {3, 4, 700}, {3, 4, 2000}, {2, 2, 5000}};
  for (const auto& s : settings) {
    RecordingRules rules;
    rules.slowCaller = true;  // workers run ahead as far as they may
    walkInOrder(dir.path(), rules, {s.workers, s.window, s.aloneMicros});
    EXPECT_EQ(rules.taken, expected) << s.workers << " workers, window " << s.window;
    EXPECT_EQ(rules.scans.load(), static_cast<int>(expected.size()));
    // Groups grow to their full size as the walk goes on.
    EXPECT_EQ(rules.mostBefore, kWalkFilesPerGroup - 1) << s.workers << " workers, window " << s.window;
    // Scanned and not yet handed over: the groups of the window, the one
    // the caller may be running itself, and the one it is handing over.
    EXPECT_LE(rules.mostOutstanding.load(), static_cast<int>((s.window + 2) * kWalkFilesPerGroup))
        << s.workers << " workers, window " << s.window;
  }
}

TEST(OrderedWalk, StopsStartingWorkOnceFinished) {
  TempFolder dir;
  makeWideTree(dir);
  for (size_t window : {size_t{1}, size_t{4}, size_t{12}}) {
    RecordingRules rules;
    rules.finishAfter = 10;
    walkInOrder(dir.path(), rules, {4, window});
    EXPECT_EQ(rules.taken.size(), 10u);
    // Of 386 files, only those taken and the groups the window let start.
    EXPECT_LE(rules.scans.load(), static_cast<int>(10 + (window + 2) * kWalkFilesPerGroup)) << "window " << window;
  }
}

TEST(OrderedWalk, ListingFailuresArriveInOrder) {
  TempFolder dir;
  dir.write("a.txt", "x");
  dir.write("b/c.txt", "x");
  RecordingRules rules;
  walkInOrder(dir.file("missing"), rules, {3, 4});
  ASSERT_EQ(rules.taken.size(), 1u);
  EXPECT_EQ(rules.taken[0], "error " + dir.file("missing"));
}

TEST(OrderedWalk, AnExceptionOnAWorkerReachesTheCaller) {
  TempFolder dir;
  makeWideTree(dir);
  std::vector<std::string> expected;
  filesInWalkOrder(dir.path(), expected);
  std::string failing = dir.file("f0/s3/x5.txt");
  auto failingAt = static_cast<size_t>(std::find(expected.begin(), expected.end(), failing) - expected.begin());
  for (int workers : {1, 4}) {
    RecordingRules rules;
    rules.throwOn = failing;
    EXPECT_THROW(walkInOrder(dir.path(), rules, {workers, 8}), std::runtime_error);
    // Everything before the failing file's group was handed over, in order;
    // a group holds at most kWalkFilesPerGroup files.
    ASSERT_LE(rules.taken.size(), failingAt);
    EXPECT_GT(rules.taken.size() + kWalkFilesPerGroup, failingAt);
    EXPECT_TRUE(std::equal(rules.taken.begin(), rules.taken.end(), expected.begin()));
  }
}

}  // namespace
}  // namespace havrel
