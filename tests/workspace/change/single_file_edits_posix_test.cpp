// The single-file tools on what only POSIX systems show this way: the mode of
// a new file, named pipes, and symbolic links (which MinGW's std::filesystem
// cannot make).
#include "workspace/change/single_file_edits.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "workspace/change/transaction_support.h"

namespace havrel {
namespace {

namespace fs = std::filesystem;
using Tool = std::function<ToolResult(FileTransactions&, const JsonMap&)>;

struct SingleFileEditsOnPosix : ::testing::Test, testing::TransactionFixture {
  size_t backupCount() const {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator(data.file("backups"), ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
  }
};

TEST_F(SingleFileEditsOnPosix, WrittenFileIsNotWritableByOthers) {
  std::string path = work.file("new/deep/file.txt");
  auto result = fsWrite(files, {{"path", Json(path)}, {"content", Json("hello\n")}});
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::others_write, fs::perms::none);
}

TEST_F(SingleFileEditsOnPosix, NamedPipesAreRefusedAndChangeNothing) {
  std::string fifo = work.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    Tool tool;
    JsonMap args;
    std::string message;
  } cases[] = {
      {"delete a fifo", fsDelete, {{"path", Json(fifo)}}, "fs.delete only deletes regular files"},
      {"move a fifo",
       fsMove,
       {{"path", Json(fifo)}, {"targetPath", Json(work.file("f2"))}},
       "fs.move only moves regular files"},
  };
  for (const auto& c : cases) {
    auto result = c.tool(files, c.args);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_TRUE(result.error().message.ends_with(c.message)) << c.name << ": " << result.error().message;
    EXPECT_TRUE(fs::is_fifo(fifo)) << c.name;
    EXPECT_FALSE(fs::exists(work.file("f2"))) << c.name;
    EXPECT_EQ(backupCount(), 0u) << c.name;
  }
}

TEST_F(SingleFileEditsOnPosix, FailureAfterTheBackupKeepsTheRecord) {
  // A link into a missing folder: the backup finds nothing there, the write
  // that follows fails.
  fs::create_symlink(work.file("nowhere/file.txt"), work.file("dangling"));
  auto write = fsWrite(files, {{"path", Json(work.file("dangling"))}, {"content", Json("x")}});
  EXPECT_FALSE(write.has_value());
  EXPECT_EQ(backupCount(), 1u);

  // A move onto that link passes the status check (it follows links) but
  // must not replace the link; the source stays and its record is kept.
  std::string source = work.write("src.txt", "keep");
  auto move = fsMove(files, {{"path", Json(source)}, {"targetPath", Json(work.file("dangling"))}});
  EXPECT_FALSE(move.has_value());
  EXPECT_EQ(work.read("src.txt"), "keep");
  EXPECT_TRUE(fs::is_symlink(work.file("dangling")));
  EXPECT_EQ(backupCount(), 2u);
}

}  // namespace
}  // namespace havrel
