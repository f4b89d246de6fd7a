// Inputs the fuzz targets and the security sweep found, kept as plain
// regression cases.
#include <gtest/gtest.h>

#include "core/front_door.h"
#include "platform/path_rules.h"
#include "support/test_bridge.h"

namespace havrel {
namespace {

// Each input resolves against the home "C:\Users\me" and the current folder "D:\work". Only "e:"
// and "e:/x//y/../z" become drive paths; "1:", "?:" and the non-letter byte before the colon stay
// relative segments under D:\work. The last check requires every resolved path to come back
// unchanged from cleaning.
TEST(Regressions, OnlyALetterBeforeTheColonNamesADrive) {
  struct Case {
    const char* input;
    const char* resolved;
  } cases[] = {
      {"e:", "E:\\"},
      {"e:/x//y/../z", "E:\\x\\z"},
      {"\n\x97:", "D:\\work\\\x97:"},
      {"1:\\a", "D:\\work\\1:\\a"},
      {"?:", "D:\\work\\?:"},
  };
  for (const auto& c : cases) {
    auto resolved = platform::resolveWindowsPath(c.input, "C:\\Users\\me", "D:\\work");
    ASSERT_TRUE(resolved.has_value()) << c.input;
    EXPECT_EQ(*resolved, c.resolved) << c.input;
    EXPECT_EQ(platform::cleanWindowsPath(*resolved), *resolved) << c.input;
  }
}

// Cleaning must be idempotent, so a second pass returns the first result; for example "a/../c:x"
// becomes ".\c:x" rather than "c:x", which would name drive c.
TEST(Regressions, CleaningNeverTurnsARelativeSegmentIntoADrive) {
  struct Case {
    const char* input;
    const char* cleaned;
  } cases[] = {{"./v:", ".\\v:"}, {"a/../c:x", ".\\c:x"}, {"c:", "c:."}, {"./a:b/..", "."}, {"1:", "1:"}};
  for (const auto& c : cases) {
    std::string once = platform::cleanWindowsPath(c.input);
    EXPECT_EQ(once, c.cleaned) << c.input;
    EXPECT_EQ(platform::cleanWindowsPath(once), once) << c.input;
  }
}

// Each origin has a scheme but no host: nothing at all, only an "@" or only a port colon, and each
// must be refused.
TEST(Regressions, OriginsWithAnEmptyAuthorityAreRefused) {
  testing::TestBridge bridge;
  for (const char* origin : {"http://", "file://", "a://", "http://@", "http://:"})
    EXPECT_FALSE(originAllowed(bridge.app().settings, origin)) << origin;
}

}  // namespace
}  // namespace havrel
