/*
 * Drives the editing and preview tools through a paired test bridge's HTTP tool route, after
 * setting mode "yolo", and checks the status codes, JSON bodies and file contents that result. The
 * first test covers a write that leaves a backup record, a diff preview and a refused move. The
 * second sets the guard refusals, which answer 500 with an error text, against fs.patch_many,
 * whose missed hunk answers 409 with a conflicts array. It ends with the whitespace-tolerant edit
 * succeeding where the exact search missed.
 */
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

  // notes.txt does not exist yet, so the backup record named by backupId must report existed as
  // false.
  auto written = bridge.callTool("fs.write", JsonMap{{"path", Json(path)}, {"content", Json("a\nb\n")}});
  ASSERT_EQ(written.status, 200) << written.body;
  Json answer = written.json();
  const Json* result = answer.find("result");
  ASSERT_NE(result, nullptr);
  auto record = readBackup(bridge.app().files, result->find("backupId")->asString());
  ASSERT_TRUE(record.has_value()) << written.body;
  EXPECT_FALSE(record->existed);

  // The preview of replacing b with B is a unified diff whose two headers name the same path, with
  // one two-line hunk; the later read of notes.txt shows the preview did not change the file.
  auto preview =
      bridge.callTool("fs.diff", JsonMap{{"path", Json(path)}, {"search", Json("b")}, {"replace", Json("B")}});
  ASSERT_EQ(preview.status, 200) << preview.body;
  EXPECT_EQ(preview.json().find("result")->find("diff")->asString(),
            "--- " + path + "\n+++ " + path + "\n@@ -1,2 +1,2 @@\n a\n-b\n+B\n");

  work.write("taken.txt", "keep");
  // The target already exists, so the move is refused, and both files must keep their contents.
  auto moved = bridge.callTool("fs.move", JsonMap{{"path", Json(path)}, {"targetPath", Json(work.file("taken.txt"))}});
  EXPECT_EQ(encodeJsonCompact(moved.json()), R"({"error":"targetPath already exists"})");
  EXPECT_EQ(work.read("taken.txt"), "keep");
  EXPECT_EQ(work.read("notes.txt"), "a\nb\n");
}

// Refusals of the new guards answer 500 with their text, a missed search text
// with the nearest region beside it; a missed hunk of fs.patch_many keeps its
// 409 refusal and carries the nearest region in its conflict.
TEST(EditRoutes, GuardedEditsAnswerOverHttp) {
  testing::TestBridge bridge;
  testing::TempFolder work;
  bridge.pair();
  bridge.setMode("yolo");
  std::string path = work.write("code.txt", "one\n\tif (ready) {\n\t\tgo();\n\t}\n");

  // The key is misspelled as contents, so the tool sees no content at all and refuses with 500.
  auto misspelled = bridge.callTool("fs.write", JsonMap{{"path", Json(path)}, {"contents", Json("")}});
  EXPECT_EQ(misspelled.status, 500);
  EXPECT_EQ(encodeJsonCompact(misspelled.json()), R"({"error":"content is required"})");

  // The file holds four tabs (1 + 2 + 1), so demanding exactly 2 replacements is refused and the
  // refusal reports the 4 found.
  auto counted = bridge.callTool(
      "fs.edit", JsonMap{{"path", Json(path)}, {"search", Json("\t")}, {"expectedReplacements", Json(2.0)}});
  EXPECT_EQ(counted.status, 500);
  EXPECT_EQ(encodeJsonCompact(counted.json()), R"({"error":"expected 2 replacements, found 4"})");

  auto missed = bridge.callTool(
      "fs.edit", JsonMap{{"path", Json(path)}, {"search", Json("if (ready) {\n    go();\n}")}, {"replace", Json("x")}});
  EXPECT_EQ(missed.status, 500);
  EXPECT_EQ(encodeJsonCompact(missed.json()),
            R"({"error":"search text not found","nearest":{"line":2,"similarity":1,"text":"\tif (ready) {\n\t\tgo();\n\t}"}})");

  auto hunk = bridge.callTool(
      "fs.patch_many",
      JsonMap{{"files", JsonArray{JsonMap{{"path", Json(path)},
                                          {"hunks", JsonArray{JsonMap{{"search", Json("go(1);")}}}}}}}});
  EXPECT_EQ(hunk.status, 409);
  Json refusal = hunk.json();
  const Json* conflicts = refusal.find("conflicts");
  ASSERT_NE(conflicts, nullptr) << hunk.body;
  const Json& conflict = conflicts->asArray().at(0);
  EXPECT_EQ(*conflict.find("code"), Json("anchor_conflict"));
  EXPECT_EQ(*conflict.find("message"), Json(path + ": hunk 0 search text not found"));
  ASSERT_NE(conflict.find("nearest"), nullptr) << hunk.body;
  EXPECT_EQ(*conflict.find("nearest")->find("line"), Json(3.0));
  // The refused batch must leave the file byte for byte as written.
  EXPECT_EQ(work.read("code.txt"), "one\n\tif (ready) {\n\t\tgo();\n\t}\n");

  // With whitespaceTolerant set, the same four-space search matches the three tab-indented lines
  // once; they become done, and the newline after them stays.
  auto tolerant = bridge.callTool("fs.edit", JsonMap{{"path", Json(path)},
                                                     {"search", Json("if (ready) {\n    go();\n}")},
                                                     {"replace", Json("done")},
                                                     {"whitespaceTolerant", Json(true)}});
  ASSERT_EQ(tolerant.status, 200) << tolerant.body;
  Json answer = tolerant.json();
  EXPECT_EQ(*answer.find("result")->find("matches"), Json(1.0));
  EXPECT_EQ(work.read("code.txt"), "one\ndone\n");
}

}  // namespace
}  // namespace havrel
