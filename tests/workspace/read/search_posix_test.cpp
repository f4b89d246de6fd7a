// Search over entries only POSIX systems make this way: a file name that is
// not UTF-8, a named pipe, a link back to the folder, and a folder whose
// permission bits forbid listing it.
#include "workspace/read/search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_folder.h"
#include "workspace/read/tool_call.h"

namespace havrel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::callTool;
using testing::listAt;
using testing::TempFolder;
using testing::text;
using testing::texts;
namespace fs = std::filesystem;

TEST(FsSearch, NonUtf8NamesPipesAndLinkLoops) {
  TempFolder dir;
  dir.write("binary.bin", std::string("\0needle\0", 8));
  dir.write("bad\xFFname.txt", "needle");
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
  fs::create_directory_symlink(dir.path(), dir.file("loop"));

  JsonMap found = callTool(fsSearch, {{"path", dir.path()}, {"query", "needle"}, {"mode", "content"}});
  EXPECT_THAT(texts(listAt(found, "results"), "path"),
              ElementsAre(dir.file("bad\xFFname.txt"), dir.file("binary.bin")));
}

TEST(FsSearch, UnlistableFolderBecomesAnErrorResult) {
  TempFolder dir;
  dir.write("a/locked/x.txt", "");
  dir.write("b/x.txt", "");
  fs::permissions(dir.file("a/locked"), fs::perms::none);
  std::error_code denied;
  fs::directory_iterator probe(dir.file("a/locked"), denied);
  if (!denied)
    GTEST_SKIP() << "permissions are not enforced for this user";
  JsonMap found = callTool(fsSearch, {{"path", dir.path()}, {"query", "x"}});
  const JsonArray& results = listAt(found, "results");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(text(results[0], "type"), "error");
  EXPECT_EQ(text(results[0], "path"), dir.file("a/locked"));
  EXPECT_THAT(text(results[0], "error"), HasSubstr("permission denied"));
  EXPECT_EQ(text(results[1], "path"), dir.file("b/x.txt"));
}

}  // namespace
}  // namespace havrel
