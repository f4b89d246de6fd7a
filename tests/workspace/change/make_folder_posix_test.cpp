// The mode new folders get, a POSIX fact.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_folder.h"
#include "workspace/change/make_folder.h"
#include "workspace/read/tool_call.h"

namespace havrel {
namespace {

using testing::callTool;
using testing::TempFolder;
namespace fs = std::filesystem;

TEST(FsMkdir, NewFoldersTakeTheUsersMask) {
  TempFolder dir;
  callTool(fsMkdir, {{"path", dir.file("a/b/c")}});
  // umask can only be read by setting it, so it is set to 0 and restored at once; a new parent
  // folder should then have mode 0755 with the mask's bits cleared.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(fs::status(dir.file("a/b")).permissions() & fs::perms::all, fs::perms(0755 & ~mask));
}

}  // namespace
}  // namespace havrel
