#include <gtest/gtest.h>

#include "support/test_bridge.h"
#include "workspace/change/backup.h"

namespace havrel {
namespace {

// The editing and preview tools answer through the bridge's tool route.
TEST(EditRoutes, WritePreviewAndRefusedMoveOverHttp) {
  testing::TestBridge bridge;
  testing::TempFolder work;
  bridge.pair();
  bridge.setMode("yolo");
  std::string path = work.file("notes.txt");

  auto written = bridge.callTool("fs.write", JsonMap{{"path", Json(path)}, {"content", Json("a\nb\n")}});
  ASSERT_EQ(written.status, 200) << written.body;
  Json answer = written.json();
  const Json* result = answer.find("result");
  ASSERT_NE(result, nullptr);
  auto record = readBackup(bridge.app().files, result->find("backupId")->asString());
  ASSERT_TRUE(record.has_value()) << written.body;
  EXPECT_FALSE(record->existed);

  auto preview =
      bridge.callTool("fs.diff", JsonMap{{"path", Json(path)}, {"search", Json("b")}, {"replace", Json("B")}});
  ASSERT_EQ(preview.status, 200) << preview.body;
  EXPECT_EQ(preview.json().find("result")->find("diff")->asString(),
            "--- " + path + "\n+++ " + path + "\n@@ -1,2 +1,2 @@\n a\n-b\n+B\n");

  work.write("taken.txt", "keep");
  auto moved = bridge.callTool("fs.move", JsonMap{{"path", Json(path)}, {"targetPath", Json(work.file("taken.txt"))}});
  EXPECT_EQ(encodeJsonCompact(moved.json()), R"({"error":"targetPath already exists"})");
  EXPECT_EQ(work.read("taken.txt"), "keep");
  EXPECT_EQ(work.read("notes.txt"), "a\nb\n");
}

}  // namespace
}  // namespace havrel
