// The reading tools on what only POSIX systems show this way: names that
// differ only in letter case, symbolic links, named pipes, device files, and
// permission bits in mode texts.
#include "workspace/read/reading_tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_folder.h"
#include "workspace/read/tool_call.h"

namespace havrel {
namespace {

using ::testing::ElementsAre;
using testing::callTool;
using testing::errorOf;
using testing::listAt;
using testing::number;
using testing::TempFolder;
using testing::text;
using testing::texts;
namespace fs = std::filesystem;

// Names come back in byte order, so the capital "B.txt" sorts before "b.txt" and both stay as
// separate entries. The symbolic link and the FIFO are both typed "other", so the link to "b.txt"
// is reported as itself and is not followed to the file. All four entries count toward total.
TEST(FsList, LetterCaseLinksAndPipes) {
  TempFolder dir;
  dir.write("b.txt", "x");
  dir.write("B.txt", "x");
  fs::create_symlink(dir.file("b.txt"), dir.file("link"));
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);

  JsonMap all = callTool(fsList, {{"path", dir.path()}});
  EXPECT_THAT(texts(listAt(all, "entries"), "name"), ElementsAre("B.txt", "b.txt", "link", "pipe"));
  EXPECT_THAT(texts(listAt(all, "entries"), "type"), ElementsAre("file", "file", "other", "other"));
  EXPECT_EQ(number(all, "total"), 4);
}

// Ignored names match in their exact letter case.
TEST(FsTree, IgnoredNamesMatchTheirLetterCase) {
  // The default ignore set leaves out "dist" but keeps "Dist". Passing "," empties the set, so
  // both folders and both files are listed, for a total of 4.
  TempFolder dir;
  dir.write("dist/hidden.txt", "x");
  dir.write("Dist/shown.txt", "xyz");
  JsonMap tree = callTool(fsTree, {{"path", dir.path()}});
  EXPECT_THAT(texts(listAt(tree, "entries"), "path"), ElementsAre(dir.file("Dist"), dir.file("Dist/shown.txt")));
  EXPECT_EQ(number(callTool(fsTree, {{"path", dir.path()}, {"ignore", ","}}), "total"), 4);
}

// The "loop" link points back at its own parent, and maxDepth 8 would allow many repeated levels.
// Only three entries come back, so the link is listed once and never descended into.
TEST(FsTree, SymbolicLinkLoopsAreNotFollowed) {
  TempFolder dir;
  dir.write("a/file.txt", "x");
  fs::create_directory_symlink(dir.file("a"), dir.file("a/loop"));
  JsonMap tree = callTool(fsTree, {{"path", dir.path()}, {"maxDepth", 8}});
  EXPECT_THAT(texts(listAt(tree, "entries"), "type"), ElementsAre("directory", "file", "file"));
}

// Mode 0640 becomes "-rw-r-----". Mode 01777 sets the sticky bit on the folder, which adds a "t"
// ahead of the nine permission letters. The character device "/dev/null" is typed "other", and its
// mode text starts with "Dc".
TEST(FsStat, ModeTextOfPermissionBitsAndDevices) {
  TempFolder dir;
  std::string file = dir.write("notes", "hello");
  fs::permissions(file, fs::perms(0640));
  fs::create_directories(dir.file("v1.d"));
  fs::permissions(dir.file("v1.d"), fs::perms(01777));

  EXPECT_EQ(text(callTool(fsStat, {{"path", file}}), "mode"), "-rw-r-----");
  EXPECT_EQ(text(callTool(fsStat, {{"path", dir.file("v1.d")}}), "mode"), "dtrwxrwxrwx");

  JsonMap device = callTool(fsStat, {{"path", "/dev/null"}});
  EXPECT_EQ(text(device, "type"), "other");
  EXPECT_EQ(text(device, "mode"), "Dcrw-rw-rw-");
}

// Reading a FIFO that has no writer returns empty content, both whole and ranged, instead of
// blocking. "/dev/zero" is refused with the same over-1-MiB text that a large regular file gets.
TEST(FsRead, PipesAndEndlessDevicesDoNotHang) {
  TempFolder dir;
  // A pipe without a writer and an endless device do not hang.
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
  EXPECT_EQ(text(callTool(fsRead, {{"path", dir.file("pipe")}}), "content"), "");
  EXPECT_EQ(number(callTool(fsRead, {{"path", dir.file("pipe")}, {"startLine", 1}}), "linesRead"), 0);
  EXPECT_EQ(errorOf(fsRead, {{"path", "/dev/zero"}}),
            "File is larger than 1 MiB; use startLine/endLine for ranged reads.");
}

}  // namespace
}  // namespace havrel
