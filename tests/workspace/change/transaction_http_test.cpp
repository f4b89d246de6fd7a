/*
 * Drives the transaction tools through a TestBridge over HTTP, after pairing it and setting its
 * mode, and checks status codes and JSON bodies. A committed fs.write_many returns a
 * transactionId; a stale expectedHash is refused with 409, state "rejected" and a conflict naming
 * both hashes. Undo by transactionId puts the old content back and removes the created file, and a
 * second undo is refused. Undo by backupId reverses a single fs.write. Finally the app's
 * replaceStep and restoreStep are swapped for failing ones, giving 500 and "recovery_required".
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_bridge.h"
#include "workspace/change/transaction_files.h"
#include "workspace/change/transaction_support.h"

namespace havrel {
namespace {

using testing::entry;
using testing::fileArgs;
using testing::TestBridge;
using testing::textAt;

TEST(TransactionHttp, WriteRefuseUndoAndRecover) {
  TestBridge bridge;
  bridge.pair();
  bridge.setMode("yolo");
  testing::TempFolder work;
  std::string kept = work.write("kept.txt", "v1");
  std::string made = work.file("made/new.txt");

  auto written = bridge.callTool("fs.write_many", fileArgs({entry(kept, "v2"), entry(made, "fresh")}));
  ASSERT_EQ(written.status, 200) << written.body;
  Json result = *written.json().find("result");
  EXPECT_EQ(textAt(result, "state"), "committed");
  std::string id = textAt(result, "transactionId");
  EXPECT_EQ(work.read("made/new.txt"), "fresh");

  // After the first commit the file holds "v2", so expecting the hash of "v1" must conflict.
  auto refused =
      bridge.callTool("fs.write_many", fileArgs({entry(kept, "v3", {{"expectedHash", hashFileBytes("v1")}})}));
  EXPECT_EQ(refused.status, 409);
  Json conflict = refused.json().find("conflicts")->asArray().at(0);
  EXPECT_EQ(textAt(conflict, "expectedHash"), hashFileBytes("v1"));
  EXPECT_EQ(textAt(conflict, "actualHash"), hashFileBytes("v2"));
  EXPECT_EQ(textAt(refused.json(), "state"), "rejected");

  auto undone = bridge.callTool("fs.undo", JsonMap{{"transactionId", id}});
  ASSERT_EQ(undone.status, 200) << undone.body;
  EXPECT_EQ(textAt(*undone.json().find("result"), "undoOf"), id);
  EXPECT_EQ(work.read("kept.txt"), "v1");
  EXPECT_FALSE(std::filesystem::exists(made));
  auto again = bridge.callTool("fs.undo", JsonMap{{"transactionId", id}});
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.json().find("conflicts")->asArray().size(), 2u);

  auto anchored = bridge.callTool(
      "fs.patch_many", fileArgs({JsonMap{{"path", kept}, {"hunks", JsonArray{JsonMap{{"search", "absent"}}}}}}));
  EXPECT_EQ(anchored.status, 409);
  // Hunk numbers start at 0, and the error names the file it came from.
  EXPECT_EQ(textAt(anchored.json(), "error"), kept + ": hunk 0 search text not found");

  auto single = bridge.callTool("fs.write", JsonMap{{"path", kept}, {"content", "by hand"}});
  ASSERT_EQ(single.status, 200) << single.body;
  std::string backupId = textAt(*single.json().find("result"), "backupId");
  // The single write of "by hand" is undone through its backupId, putting back the "v1" the
  // earlier undo restored.
  auto restored = bridge.callTool("fs.undo", JsonMap{{"backupId", backupId}});
  EXPECT_EQ(restored.status, 200) << restored.body;
  EXPECT_EQ(work.read("kept.txt"), "v1");

  // Only the replace of made fails, and since every restore also fails the rollback cannot finish;
  // the reported error is the first failure.
  bridge.app().files.replaceStep = [&](const std::string& source, const std::string& target) -> Status {
    if (target == made) return fail("no space left on device");
    return replaceTransactionFile(source, target);
  };
  bridge.app().files.restoreStep = [](const std::string&, const std::string&) -> Status { return fail("gone"); };
  auto broken = bridge.callTool("fs.write_many", fileArgs({entry(kept, "v4"), entry(made, "x")}));
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(textAt(broken.json(), "state"), "recovery_required");
  EXPECT_EQ(textAt(broken.json(), "error"), "no space left on device");
}

}  // namespace
}  // namespace havrel
