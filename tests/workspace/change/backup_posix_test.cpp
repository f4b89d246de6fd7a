// A backup record holds a file's old bytes: on POSIX systems its mode lets
// only the owner read it (Windows keeps it private through its access list).
#include "workspace/change/backup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "workspace/change/transaction_support.h"

namespace havrel {
namespace {

TEST(BackupModes, RecordIsReadableByItsOwnerOnly) {
  testing::TransactionFixture fx;
  std::string target = fx.work.write("blob.bin", "secret bytes");
  auto id = createFileBackup(fx.files, target);
  ASSERT_TRUE(id.has_value()) << id.error().message;
  auto perms = std::filesystem::status(fx.data.file("backups/" + *id + ".json")).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace havrel
