// The tool log holds file contents: it is created for the user alone, a log
// an older version left readable by others is narrowed to the user, and the
// older generation keeps that mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/temp_folder.h"
#include "tools/tool_log.h"

namespace havrel {
namespace {

using testing::TempFolder;

unsigned modeOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

TEST(ToolLogModes, NewLeftOpenAndRotatedLogsAreTheUsersAlone) {
  TempFolder folder;
  std::string created = folder.file("created/tool-log.jsonl");
  std::string left = folder.file("left/tool-log.jsonl");
  folder.write("created/.keep", "");
  folder.write("left/tool-log.jsonl", "{\"n\":0}\n");
  ASSERT_EQ(::chmod(left.c_str(), 0644), 0);

  appendLogLine(created, "{\"n\":1}\n", 20);
  appendLogLine(left, "{\"n\":1}\n", 20);
  EXPECT_EQ(modeOf(created), 0600u);
  EXPECT_EQ(modeOf(left), 0600u);
  EXPECT_EQ(folder.read("left/tool-log.jsonl"), "{\"n\":0}\n{\"n\":1}\n");

  // Lines of 8 bytes against 20: a third line moves a log to its older
  // generation and starts it afresh.
  for (const std::string& path : {created, left}) {
    appendLogLine(path, "{\"n\":2}\n", 20);
    appendLogLine(path, "{\"n\":3}\n", 20);
  }
  EXPECT_EQ(folder.read("created/tool-log.1.jsonl"), "{\"n\":1}\n{\"n\":2}\n");
  EXPECT_EQ(folder.read("created/tool-log.jsonl"), "{\"n\":3}\n");
  EXPECT_EQ(folder.read("left/tool-log.1.jsonl"), "{\"n\":0}\n{\"n\":1}\n");
  EXPECT_EQ(folder.read("left/tool-log.jsonl"), "{\"n\":2}\n{\"n\":3}\n");
  for (const char* name : {"created/tool-log.jsonl", "created/tool-log.1.jsonl", "left/tool-log.jsonl",
                           "left/tool-log.1.jsonl"})
    EXPECT_EQ(modeOf(folder.file(name)), 0600u) << name;
}

}  // namespace
}  // namespace havrel
