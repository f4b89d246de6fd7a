// A project file that is listed but cannot be read, made as a dangling
// symbolic link (std::filesystem cannot make links with MinGW, and Windows
// wants a privilege for them).
#include "project/project_detect.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_folder.h"

namespace havrel {
namespace {

using testing::TempFolder;

TEST(ProjectDetect, UnreadableProjectFileStillCounts) {
  TempFolder folder;
  std::filesystem::create_symlink(folder.file("missing"), folder.file("Broken.Sln"));
  auto result = projectDetect(JsonMap{{"path", folder.path()}});
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->at("types"), Json(JsonArray{Json("dotnet")}));
  EXPECT_TRUE(result->at("manifests").asArray().empty());
}

}  // namespace
}  // namespace havrel
