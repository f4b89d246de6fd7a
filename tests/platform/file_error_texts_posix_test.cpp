// On POSIX systems the platform words file errors as strerror does; tests
// elsewhere take these texts from support/system_texts.h, so this holds
// them to the words themselves.
#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "support/system_texts.h"
#include "support/temp_folder.h"

namespace havrel {
namespace {

using testing::TempFolder;

TEST(FileErrorTexts, AreStrerrorsWords) {
  TempFolder folder;
  std::string file = folder.write("file", "x");
  EXPECT_EQ(testing::notFoundText(folder.file("missing")), "no such file or directory");
  EXPECT_EQ(testing::notFoundText(folder.file("missing/deeper")), "no such file or directory");
  const std::string missing = folder.file("missing");
  EXPECT_EQ(testing::failureTextOf(platform::listFolder(missing), missing), "no such file or directory");
  EXPECT_EQ(testing::failureTextOf(platform::pathInfo(missing), missing), "no such file or directory");
  EXPECT_EQ(testing::failureTextOf(platform::listFolder(file), file), "not a directory");
  EXPECT_EQ(testing::failureTextOf(platform::makeFolders(folder.file("file/sub"), platform::Access::Shared), file),
            "not a directory");
}

}  // namespace
}  // namespace havrel
