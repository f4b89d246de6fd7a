#include "core/user_path.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "platform/system.h"

namespace havrel {
namespace {

// The rules themselves are tested in platform/path_rules_test.cpp; here they
// meet the real home and working folders.
TEST(UserPath, RealHomeAndWorkingFolder) {
  auto home = platform::homeFolder();
  auto working = platform::workingFolder();
  ASSERT_TRUE(home.has_value() && working.has_value());
  auto resolvedHome = resolveUserPath("~");
  ASSERT_TRUE(resolvedHome.has_value());
  EXPECT_EQ(*resolvedHome, *home);
  auto rel = resolveUserPath("x");
  ASSERT_TRUE(rel.has_value());
  EXPECT_EQ(*rel, platform::joinPath(*working, "x"));
  EXPECT_EQ(resolveUserPath("  ").error().message, "path is required");
}

}  // namespace
}  // namespace havrel
