/*
 * Checks that fsMkdir creates a folder together with its missing parents and reports the path with
 * created true, and that it reports created true again for a folder that already exists. A path
 * under a regular file must fail. The expected message is built from the platform's own failure
 * text for that path, so the test does not fix the wording.
 */
#include "workspace/change/make_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_system.h"
#include "support/system_texts.h"
#include "support/temp_folder.h"
#include "workspace/read/tool_call.h"

namespace havrel {
namespace {

using testing::callTool;
using testing::errorOf;
using testing::failureTextOf;
using ::testing::HasSubstr;
using testing::TempFolder;
using testing::text;
namespace fs = std::filesystem;

// The mode a new folder gets is in make_folder_posix_test.cpp.
TEST(FsMkdir, CreatesParentsAndAcceptsExistingFolders) {
  TempFolder dir;
  JsonMap made = callTool(fsMkdir, {{"path", dir.file("a/b/c")}});
  EXPECT_EQ(text(made, "path"), dir.file("a/b/c"));
  EXPECT_TRUE(made.at("created").asBool());
  EXPECT_TRUE(fs::is_directory(dir.file("a/b/c")));
  EXPECT_TRUE(callTool(fsMkdir, {{"path", dir.file("a/b")}}).at("created").asBool());
  std::string file = dir.write("file", "x");
  const std::string blocked = dir.file("file/sub");
  EXPECT_THAT(errorOf(fsMkdir, {{"path", blocked}}),
              HasSubstr(failureTextOf(platform::makeFolders(blocked, platform::Access::Shared), file)));
}

}  // namespace
}  // namespace havrel
