// The single-file tools replace a file whole and leave nothing beside it, and
// a file with several names is written in place for all of them. Two writers
// and a reader at once are in atomic_writes_posix_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/file_system.h"
#include "support/temp_folder.h"
#include "support/json_text.h"
#include "workspace/change/single_file_edits.h"
#include "workspace/change/transaction_support.h"
#include "workspace/change/undo.h"

namespace havrel {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::parsed;

struct AtomicWrites : ::testing::Test, testing::TransactionFixture {};

// Each tool's write, then the undo of it: the file holds the expected whole
// text and nothing is left beside it.
struct WritingStep {
  const char* name;
  std::function<ToolResult(FileTransactions&, const std::string& path)> run;
  std::string after;
};

std::vector<WritingStep> writingSteps() {
  return {
      {"write",
       [](FileTransactions& files, const std::string& path) {
         return fsWrite(files, {{"path", Json(path)}, {"content", Json("one two")}});
       },
       "one two"},
      {"edit",
       [](FileTransactions& files, const std::string& path) {
         return fsEdit(files, {{"path", Json(path)}, {"search", Json("one")}, {"replace", Json("1")}});
       },
       "1 two"},
      {"patch",
       [](FileTransactions& files, const std::string& path) {
         return fsPatch(files, {{"path", Json(path)}, {"hunks", parsed(R"([{"search":"two","replace":"2"}])")}});
       },
       "1 2"},
  };
}

TEST_F(AtomicWrites, EachToolAndItsUndoLeaveOnlyTheFile) {
  const std::string path = work.write("file.txt", "start");
  std::vector<std::string> backupIds;
  for (const auto& step : writingSteps()) {
    auto result = step.run(files, path);
    ASSERT_TRUE(result.has_value()) << step.name << ": " << result.error().message;
    EXPECT_EQ(work.read("file.txt"), step.after) << step.name;
    EXPECT_EQ(namesIn(work.path()), std::vector<std::string>{"file.txt"}) << step.name;
    backupIds.push_back(result->at("backupId").asString());
  }
  // Undo in reverse order walks back through every text.
  const std::vector<std::string> earlier = {"1 two", "one two", "start"};
  for (size_t i = 0; i < backupIds.size(); ++i) {
    auto undone = fsUndo(files, {{"backupId", Json(backupIds[backupIds.size() - 1 - i])}});
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_EQ(work.read("file.txt"), earlier[i]);
    EXPECT_EQ(namesIn(work.path()), std::vector<std::string>{"file.txt"});
  }
}

TEST_F(AtomicWrites, HardLinkedFileChangesUnderEveryName) {
  const std::string path = work.write("file.txt", "start");
  fs::create_hard_link(testing::nativePath(path), testing::nativePath(work.file("other-name.txt")));
  std::string firstBackup;
  for (const auto& step : writingSteps()) {
    auto result = step.run(files, path);
    ASSERT_TRUE(result.has_value()) << step.name << ": " << result.error().message;
    if (firstBackup.empty()) firstBackup = result->at("backupId").asString();
    EXPECT_EQ(work.read("file.txt"), step.after) << step.name;
    EXPECT_EQ(work.read("other-name.txt"), step.after) << step.name;
    EXPECT_EQ(platform::fileStatus(path).value_or(platform::FileStatus{}).linkCount, 2u) << step.name;
  }
  ASSERT_TRUE(fsUndo(files, {{"backupId", Json(firstBackup)}}).has_value());
  EXPECT_EQ(work.read("other-name.txt"), "start");
  EXPECT_EQ(platform::fileStatus(path).value_or(platform::FileStatus{}).linkCount, 2u);
}

}  // namespace
}  // namespace havrel
