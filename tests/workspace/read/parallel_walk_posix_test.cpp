// The threaded walks of fs.search and fs.outline over random trees holding
// entries that cannot be read, for root too: links to missing files, links
// to folders and back to the tree, named pipes, names that are not UTF-8,
// and folders whose paths are too long to open (an "error" result of
// fs.search); also folders without permission bits, which only stop other
// users. Each answer must equal the sequential walk's.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "workspace/read/walk_comparison.h"

namespace havrel {
namespace {

using testing::ComparisonTally;
using testing::TempFolder;
namespace fs = std::filesystem;

// Removes name under the open folder parent, contents first, through
// descriptors, so paths longer than PATH_MAX go too.
void removeUnder(int parent, const char* name) {
  int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    ::unlinkat(parent, name, 0);
    return;
  }
  DIR* dir = ::fdopendir(fd);
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    std::string entryName = entry->d_name;
    if (entryName != "." && entryName != "..") names.push_back(entryName);
  }
  for (const auto& entryName : names) removeUnder(::dirfd(dir), entryName.c_str());
  ::closedir(dir);
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

// A chain of folders under folder whose full paths outgrow PATH_MAX, with a
// matching file at every level: listing the deeper ones fails.
void makeTooDeepChain(const std::string& folder, const std::string& top) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string name = top;
  for (size_t length = folder.size(); length < PATH_MAX + 600; length += name.size() + 1) {
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
    int file = ::openat(fd, "needle.py", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    const char text[] = "def needle():\n";
    ASSERT_EQ(::write(file, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    ::close(file);
    name = std::string(200, 'd');
  }
  ::close(fd);
}

class OddEntries {
 public:
  explicit OddEntries(const TempFolder& tree) : tree_(tree) {}
  ~OddEntries() {
    for (const auto& folder : locked_) ::chmod(folder.c_str(), 0755);
    int fd = ::open(tree_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const auto& top : deep_) removeUnder(fd, top.c_str());
    ::close(fd);
  }

  void add(const std::string& folder, std::mt19937& random) {
    std::string tag = std::to_string(counter_++);
    switch (random() % 6) {
      case 0:
        fs::create_symlink("missing-target", folder + "/dangling-needle" + tag + ".txt");
        break;
      case 1:
        fs::create_directory_symlink(random() % 2 ? "." : tree_.path(), folder + "/link" + tag);
        break;
      case 2:
        ASSERT_EQ(::mkfifo((folder + "/pipe-needle" + tag + ".go").c_str(), 0644), 0);
        break;
      case 3:
        tree_.write(fs::relative(folder, tree_.path()).string() + "/bad\xFF" "needle" + tag + ".txt",
                    "needle\nclass Bad {\n");
        break;
      case 4: {
        std::string locked = folder + "/locked" + tag;
        tree_.write(fs::relative(locked, tree_.path()).string() + "/needle.go", "func Needle() {\n");
        ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
        locked_.push_back(locked);
        break;
      }
      default:
        if (folder != tree_.path() || !deep_.empty()) break;
        deep_.push_back("deep" + tag);
        makeTooDeepChain(folder, deep_.back());
        break;
    }
  }

 private:
  const TempFolder& tree_;
  int counter_ = 0;
  std::vector<std::string> locked_;
  std::vector<std::string> deep_;  // chain tops, directly under the tree
};

TEST(ParallelWalk, UnreadableEntriesAnswerAsInTheSequentialWalk) {
  testing::DefaultWalkThreadsAfter restore;
  ComparisonTally tally;
  for (uint32_t seed = 101; seed <= 106; ++seed) {
    TempFolder dir;
    OddEntries odd(dir);
    std::mt19937 random(seed);
    testing::RandomTreeShape shape;
    shape.odd = [&odd](const std::string& folder, std::mt19937& r) { odd.add(folder, r); };
    testing::makeRandomTree(dir, shape, random);
    // One chain too deep to list in every tree, beside the random entries.
    makeTooDeepChain(dir.path(), "deep");
    odd.add(dir.path(), random);
    testing::compareWalks(dir.path(), seed, 30, tally);
    removeUnder(AT_FDCWD, dir.file("deep").c_str());
    if (HasFailure()) return;
  }
  EXPECT_GT(tally.withResults, tally.calls / 3);
  EXPECT_GT(tally.withErrorEntries, 0);
}

}  // namespace
}  // namespace havrel
