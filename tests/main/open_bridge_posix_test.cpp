// The mode of the configuration the first start writes: permission bits are
// a POSIX fact (Windows keeps the configuration private through its access
// list).
#include "main/bridge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/test_environment.h"

namespace havrel {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

TEST(OpenBridgeModes, FirstStartWritesTheConfigurationForTheOwnerOnly) {
  TempFolder data;
  ScopedEnv env({{"LOCAL_HAVREL_HOST", std::nullopt},
                 {"LOCAL_HAVREL_PORT", std::nullopt},
                 {"LOCAL_HAVREL_ALLOWED_ORIGINS", std::nullopt},
                 {"LOCAL_HAVREL_DATA", data.path()}});
  testing::TestEnvironment world;
  auto app = openBridge(world);
  ASSERT_TRUE(app.has_value()) << app.error().message;
  struct stat st;
  ASSERT_EQ(::stat(data.file("config.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace havrel
