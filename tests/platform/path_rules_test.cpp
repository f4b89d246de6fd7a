/*
 * Checks the pure path rules of both platforms with the home and working folders passed in, so
 * every case runs on any host. The rules cover resolving user input (tilde, trimming, dot
 * segments, drives and shares), taking the parent and final element of a path, joining and
 * building a child path.
 */
#include "platform/path_rules.h"

#include <string>

#include <gtest/gtest.h>

namespace havrel::platform {
namespace {

TEST(PathRules, PosixUserPaths) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"~", "/home/u"}, {"~/src", "/home/u/src"}, {"~\\src", "/home/u/src"}, {"  ~/a/../b  ", "/home/u/b"},
      {"~bob/x", "/work/~bob/x"}, {"rel/./x//y", "/work/rel/x/y"}, {"/a/b/../../..", "/"}, {"..", "/"},
      {"/etc//passwd/", "/etc/passwd"}, {".", "/work"},
  };
  for (const auto& c : cases) {
    // With home /home/u and working folder /work, "~" expands only when it stands alone or is
    // followed by either slash, so "~bob/x" stays a relative name under /work. Surrounding blanks
    // are trimmed, and ".." above the root stops at "/".
    auto got = resolvePosixPath(c.input, "/home/u", "/work");
    ASSERT_TRUE(got.has_value()) << c.input;
    EXPECT_EQ(*got, c.expected) << c.input;
  }
  // Input that is empty after trimming whitespace is refused rather than read as the working
  // folder.
  for (const char* blank : {"", "   ", "\t\n"}) EXPECT_EQ(resolvePosixPath(blank, "/h", "/w").error().message, "path is required");
}

TEST(PathRules, WindowsUserPaths) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"~", "C:\\Users\\u"}, {"~/src", "C:\\Users\\u\\src"}, {"e:", "E:\\"}, {"e:/x//y/../z", "E:\\x\\z"},
      {"D:name", "D:\\name"}, {"c:\\\\", "C:\\"}, {"rel\\a/b", "C:\\work\\rel\\a\\b"},
      {"\\\\server\\share\\a\\..\\b", "\\\\server\\share\\b"}, {"\\top", "C:\\top"}, {"E:\\a\\..\\..", "E:\\"},
  };
  for (const auto& c : cases) {
    // Drive letters are upper-cased, and a bare "e:" becomes that drive's root. "D:name" is placed
    // at its drive's root. A leading single backslash takes the working folder's drive. A
    // \\server\share prefix acts as a root that ".." cannot climb above.
    auto got = resolveWindowsPath(c.input, "C:\\Users\\u", "C:\\work");
    ASSERT_TRUE(got.has_value()) << c.input;
    EXPECT_EQ(*got, c.expected) << c.input;
  }
  EXPECT_EQ(resolveWindowsPath(" ", "C:\\", "C:\\").error().message, "path is required");
}

TEST(PathRules, JoinChildParentAndFinalElement) {
  struct Case {
    std::string_view path, parent, finalElement;
  };
  const Case posix[] = {
      {"/", "/", "/"},           {"/a", "/", "a"},     {"/a/b", "/a", "b"},
      {"rel", ".", "rel"},       {"a/b", "a", "b"},    {"/a/b/", "/a/b", "b"},
  };
  for (const auto& c : posix) {
    // A root is its own parent and its own final element. A single relative name has "." as its
    // parent.
    EXPECT_EQ(posixParentFolder(c.path), c.parent) << c.path;
    EXPECT_EQ(posixFinalElement(c.path), c.finalElement) << c.path;
  }
  const Case windows[] = {
      {"C:\\", "C:\\", "C:\\"},
      {"C:\\a", "C:\\", "a"},
      {"C:\\a\\b", "C:\\a", "b"},
      {"C:/a/b", "C:/a", "b"},
      {"\\\\server\\share\\", "\\\\server\\share\\", "\\\\server\\share\\"},
      {"\\\\server\\share\\a", "\\\\server\\share\\", "a"},
      {"\\\\server\\share\\a\\b", "\\\\server\\share\\a", "b"},
      {"rel", ".", "rel"},
      {"a\\b", "a", "b"},
      {"C:\\a\\", "C:\\", "a"},
  };
  for (const auto& c : windows) {
    // A UNC share with its trailing backslash is a root just like "C:\". Forward slashes are kept
    // as written in the parent rather than converted.
    EXPECT_EQ(windowsParentFolder(c.path), c.parent) << c.path;
    EXPECT_EQ(windowsFinalElement(c.path), c.finalElement) << c.path;
  }

  struct Join {
    std::string_view a, b, joined;
  };
  const Join posixJoins[] = {
      {"/a", "b", "/a/b"}, {"/a/", "b/../c", "/a/c"}, {"/", "x", "/x"}, {"", "x//y", "x/y"}, {"", "", ""},
      {"/a", "../..", "/"},
  };
  // Joining cleans the result: doubled separators and ".." segments are removed, and ".." stops at
  // the root. Two empty inputs give an empty path, not ".".
  for (const auto& j : posixJoins) EXPECT_EQ(posixJoinPath(j.a, j.b), j.joined) << j.a << " + " << j.b;
  const Join windowsJoins[] = {
      {"C:\\a", "b", "C:\\a\\b"}, {"C:\\", "b/c", "C:\\b\\c"}, {"C:\\a", "..\\..", "C:\\"},
      {"\\\\s\\sh", "x", "\\\\s\\sh\\x"}, {"", "", ""},
  };
  for (const auto& j : windowsJoins) EXPECT_EQ(windowsJoinPath(j.a, j.b), j.joined) << j.a << " + " << j.b;

  // A child of a folder (a root included) gives back the folder and the name.
  for (std::string_view folder : {"/", "/a", "/a/b"}) {
    // The round trip must hold for "/" too, so a child of a root gets no doubled separator.
    std::string child = posixChildPath(folder, "n");
    EXPECT_EQ(posixParentFolder(child), folder) << child;
    EXPECT_EQ(posixFinalElement(child), "n") << child;
  }
  for (std::string_view folder : {"C:\\", "C:\\a", "\\\\server\\share\\", "\\\\server\\share\\a"}) {
    std::string child = windowsChildPath(folder, "n");
    EXPECT_EQ(windowsParentFolder(child), folder) << child;
    EXPECT_EQ(windowsFinalElement(child), "n") << child;
  }
  EXPECT_EQ(windowsChildPath("C:\\a", "n"), "C:\\a\\n");
  EXPECT_EQ(posixChildPath("/a", "n"), "/a/n");
}

}  // namespace
}  // namespace havrel::platform
