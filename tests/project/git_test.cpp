#include "project/git.h"

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

// The tools against real repositories and against stand-ins for git are in
// git_posix_test.cpp: they need the git program, and the stand-ins are shell
// scripts.

namespace havrel {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

// Without git on the search path both tools fail with the platform's words
// for a program it cannot find.
TEST(GitProgram, MissingFromThePath) {
  TempFolder folder;
  TempFolder emptyBin;
  ScopedEnv path("PATH", emptyBin.path());
  auto lookup = platform::findProgram("git");
  ASSERT_FALSE(lookup.has_value());
  for (auto result : {gitStatus(JsonMap{{"path", folder.path()}}), gitDiff(JsonMap{{"path", folder.path()}})}) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, lookup.error().message);
  }
}

TEST(GitStatusLine, SplitsCodeAndPath) {
  struct Case {
    std::string line, code, path;
  } cases[] = {
      {"", "", ""},
      {"M", "M", ""},
      {" M", "M", ""},
      {" M a.txt", "M", "a.txt"},
      {"?? new.txt ", "??", "new.txt"},
      {"R  old.txt -> new.txt", "R", "old.txt -> new.txt"},
      {"MM \"with space.txt\"", "MM", "\"with space.txt\""},
      {"\xc3\xa9x", "\xc3\xa9", "x"},  // two bytes, even inside a character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gitStatusLine(c.line), std::make_pair(c.code, c.path)) << c.line;
  }
}

}  // namespace
}  // namespace havrel
