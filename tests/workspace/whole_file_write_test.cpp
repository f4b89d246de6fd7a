// Writing a user's file whole: new and existing files, what stays beside
// them, hard links, folders and read-only files. Symbolic links, permission
// bits and a full disk are in change/atomic_writes_posix_test.cpp.
#include "workspace/whole_file_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/file_system.h"
#include "support/temp_folder.h"

namespace havrel {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;

// Each case writes once, to a name that holds the given text or, when there is none, does not
// exist yet; the 300000-byte cases check that a file both grows and shrinks to exactly the new
// length, with no old tail kept.
TEST(WholeFileWrite, CreatesOrReplacesAndLeavesNothingBeside) {
  testing::TempFolder dir;
  struct Case {
    const char* name;
    std::optional<std::string> before;
    std::string after;
  } cases[] = {
      {"new", std::nullopt, "created"},
      {"grown", "short", std::string(300000, 'g')},
      {"shrunk", std::string(300000, 's'), "s"},
      {"emptied", "old", ""},
  };
  for (const auto& c : cases) {
    // Only cases with a before text get a file first, so "new" makes the write create it.
    if (c.before) dir.write(c.name, *c.before);
    ASSERT_TRUE(writeWholeUserFile(dir.file(c.name), c.after).has_value()) << c.name;
    EXPECT_EQ(dir.read(c.name), c.after) << c.name;
  }
  // The sorted listing holds the four targets and nothing else, so no extra file is left beside
  // them.
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"emptied", "grown", "new", "shrunk"}));
}

// Writing through one hard-linked name must change the text seen under both.
TEST(WholeFileWrite, HardLinkedFileIsWrittenInPlaceForEveryName) {
  testing::TempFolder dir;
  const std::string first = dir.write("first.txt", "old text");
  const std::string second = dir.file("second.txt");
  fs::create_hard_link(testing::nativePath(first), testing::nativePath(second));
  ASSERT_TRUE(writeWholeUserFile(second, "new text").has_value());
  EXPECT_EQ(dir.read("first.txt"), "new text");
  EXPECT_EQ(dir.read("second.txt"), "new text");
  auto status = platform::fileStatus(first);
  ASSERT_TRUE(status.has_value());
  // A count of 2 shows both names still share one file; had the write put a new file under
  // second.txt, first.txt would keep the old text and the count would be 1.
  EXPECT_EQ(status->linkCount, 2u);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"first.txt", "second.txt"}));
}

TEST(WholeFileWrite, RefusalsLeaveTheFolderAsItWas) {
  testing::TempFolder dir;
  const std::string folder = dir.file("folder");
  fs::create_directories(testing::nativePath(folder));
  const std::string underMissing = dir.file("no-folder/file.txt");

  // Writing to a folder is refused with a message that names the folder.
  auto onFolder = writeWholeUserFile(folder, "x");
  ASSERT_FALSE(onFolder.has_value());
  EXPECT_EQ(onFolder.error().message, "write " + folder + ": is a directory");

  // The copy cannot be made: the error names the file asked for.
  auto orphan = writeWholeUserFile(underMissing, "x");
  ASSERT_FALSE(orphan.has_value());
  EXPECT_TRUE(platform::isNotFound(orphan.error())) << orphan.error().message;
  EXPECT_TRUE(orphan.error().message.starts_with("open " + underMissing + ": ")) << orphan.error().message;
  // Neither refusal creates anything, in the temporary folder or inside "folder".
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"folder"});
  EXPECT_TRUE(fs::is_empty(testing::nativePath(folder)));
}

TEST(WholeFileWrite, ReadOnlyFileIsRefusedAsAWriteInPlaceWouldBe) {
  testing::TempFolder dir;
  const std::string path = dir.write("locked.txt", "keep me");
  // All write bits are taken away, not only the owner's.
  fs::permissions(testing::nativePath(path), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // If the file still opens for append, permission bits do not stop this process, so the owner's
  // write bit goes back and the test is skipped.
  if (std::ofstream(testing::nativePath(path), std::ios::app)) {
    fs::permissions(testing::nativePath(path), fs::perms::owner_write, fs::perm_options::add);
    GTEST_SKIP() << "this process may write read-only files (an administrator)";
  }
  auto written = writeWholeUserFile(path, "replaced");
  // The write bit goes back before any assertion, since an assertion that fails would end the test
  // early and leave the file read-only.
  fs::permissions(testing::nativePath(path), fs::perms::owner_write, fs::perm_options::add);
  ASSERT_FALSE(written.has_value());
  // The refusal has the same kind a write in place would get, and the text and the listing stay as
  // they were.
  EXPECT_EQ(platform::fileErrorKind(written.error()), platform::FileErrorKind::PermissionDenied)
      << written.error().message;
  EXPECT_EQ(dir.read("locked.txt"), "keep me");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"locked.txt"});
}

}  // namespace
}  // namespace havrel
