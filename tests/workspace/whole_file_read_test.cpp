// The bounded whole-file read of the editing and preview tools, on what every
// platform has: files, folders, missing paths and the 64 MiB limit. Pipes,
// devices and sockets are in change/atomic_writes_posix_test.cpp.
#include "workspace/whole_file_read.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/file_system.h"
#include "support/temp_folder.h"

namespace havrel {
namespace {

namespace fs = std::filesystem;

TEST(WholeFileRead, ReadsRegularFilesUpToTheLimitAndSaysWhyNot) {
  testing::TempFolder dir;
  const std::string text = dir.write("text.txt", std::string("a\0b\r\n", 5));
  const std::string empty = dir.write("empty", "");
  const std::string folder = dir.file("folder");
  fs::create_directories(testing::nativePath(folder));
  // Sizes set without writing: the limit is checked before any byte is read.
  const std::string atLimit = dir.write("at-limit", "");
  fs::resize_file(testing::nativePath(atLimit), kMaxWholeFileBytes);
  const std::string overLimit = dir.write("over-limit", "");
  fs::resize_file(testing::nativePath(overLimit), kMaxWholeFileBytes + 1);
  const std::string missing = dir.file("missing");
  const std::string underMissing = dir.file("no-folder/file");

  struct Case {
    const char* name;
    std::string path;
    std::optional<size_t> size;  // read: its size; else the error below
    std::string message;         // the whole text, or for system errors its start
    platform::FileErrorKind kind = platform::FileErrorKind::Other;
  } cases[] = {
      {"bytes kept", text, 5, ""},
      {"empty file", empty, 0, ""},
      {"exactly 64 MiB", atLimit, kMaxWholeFileBytes, ""},
      {"one byte more", overLimit, std::nullopt, "file is larger than 64 MiB: " + overLimit},
      {"folder", folder, std::nullopt, "read " + folder + ": is a directory", platform::FileErrorKind::IsAFolder},
      {"missing", missing, std::nullopt, "open " + missing + ": ", platform::FileErrorKind::NotFound},
      {"missing folder", underMissing, std::nullopt, "open " + underMissing + ": ", platform::FileErrorKind::NotFound},
  };
  for (const auto& c : cases) {
    auto read = readWholeUserFile(c.path);
    auto present = readUserFileIfPresent(c.path);
    if (c.size) {
      ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error().message;
      EXPECT_EQ(read->size(), *c.size) << c.name;
      ASSERT_TRUE(present.has_value() && present->has_value()) << c.name;
      EXPECT_EQ(**present, *read) << c.name;
      continue;
    }
    ASSERT_FALSE(read.has_value()) << c.name;
    EXPECT_TRUE(read.error().message.starts_with(c.message)) << c.name << ": " << read.error().message;
    EXPECT_EQ(platform::fileErrorKind(read.error()), c.kind) << c.name;
    if (c.kind == platform::FileErrorKind::NotFound) {
      // Where a missing file is allowed, it is simply absent.
      ASSERT_TRUE(present.has_value()) << c.name;
      EXPECT_FALSE(present->has_value()) << c.name;
    } else {
      ASSERT_FALSE(present.has_value()) << c.name;
      EXPECT_EQ(present.error().message, read.error().message) << c.name;
    }
  }
  EXPECT_EQ(*readWholeUserFile(text), std::string("a\0b\r\n", 5));
}

}  // namespace
}  // namespace havrel
