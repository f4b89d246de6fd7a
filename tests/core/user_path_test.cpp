#include "core/user_path.h"

#include <gtest/gtest.h>

namespace havrel {
namespace {

TEST(UserPath, PosixRules) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"~", "/home/u"}, {"~/src", "/home/u/src"}, {"~\\src", "/home/u/src"}, {"  ~/a/../b  ", "/home/u/b"},
      {"~bob/x", "/work/~bob/x"}, {"rel/./x//y", "/work/rel/x/y"}, {"/a/b/../../..", "/"}, {"..", "/"},
      {"/etc//passwd/", "/etc/passwd"}, {".", "/work"},
  };
  for (const auto& c : cases) {
    auto got = resolvePosixPath(c.input, "/home/u", "/work");
    ASSERT_TRUE(got.has_value()) << c.input;
    EXPECT_EQ(*got, c.expected) << c.input;
  }
  for (const char* blank : {"", "   ", "\t\n"}) EXPECT_EQ(resolvePosixPath(blank, "/h", "/w").error().message, "path is required");
}

TEST(UserPath, WindowsRules) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"~", "C:\\Users\\u"}, {"~/src", "C:\\Users\\u\\src"}, {"e:", "E:\\"}, {"e:/x//y/../z", "E:\\x\\z"},
      {"D:name", "D:\\name"}, {"c:\\\\", "C:\\"}, {"rel\\a/b", "C:\\work\\rel\\a\\b"},
      {"\\\\server\\share\\a\\..\\b", "\\\\server\\share\\b"}, {"\\top", "C:\\top"}, {"E:\\a\\..\\..", "E:\\"},
  };
  for (const auto& c : cases) {
    auto got = resolveWindowsPath(c.input, "C:\\Users\\u", "C:\\work");
    ASSERT_TRUE(got.has_value()) << c.input;
    EXPECT_EQ(*got, c.expected) << c.input;
  }
  EXPECT_EQ(resolveWindowsPath(" ", "C:\\", "C:\\").error().message, "path is required");
}

TEST(UserPath, RealHomeAndWorkingFolder) {
  auto home = resolveUserPath("~");
  ASSERT_TRUE(home.has_value());
  EXPECT_EQ((*home)[0], '/');
  auto rel = resolveUserPath("x");
  ASSERT_TRUE(rel.has_value());
  EXPECT_TRUE(rel->ends_with("/x"));
}

}  // namespace
}  // namespace havrel
