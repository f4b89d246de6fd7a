/*
 * Tests fsPatchMany, which applies hunk lists to several files as one transaction through a
 * TransactionFixture's file store and work folder. A success commits every file. It reports each
 * file in the caller's entry order with its hunk count, resulting byte size and per-hunk report,
 * and also returns an operations list. Content conflicts (a missed anchor, a stale hash, an
 * expected-missing target or a duplicate target) come back as a rejected transaction map and leave
 * every file and the transactions folder untouched. Malformed requests come back as plain errors
 * with no transaction result attached.
 */
#include <filesystem>

#include "workspace/change/multi_file_tools.h"
#include "workspace/change/transaction_support.h"

namespace havrel {
namespace {

using testing::textAt;
using testing::TransactionFixture;

// all is set only when asked for, so a default hunk carries no all key.
JsonMap hunk(const std::string& search, const std::string& replace, bool all = false) {
  JsonMap h{{"search", search}, {"replace", replace}};
  if (all) h["all"] = true;
  return h;
}

// extra lets a case add guard keys such as a hash or expectedMissing; path and hunks are written
// last and override any key of the same name in it.
JsonMap entry(const std::string& path, JsonArray hunks, JsonMap extra = {}) {
  extra["path"] = path;
  extra["hunks"] = std::move(hunks);
  return extra;
}

TEST(PatchMany, PatchesEveryFileInOneTransaction) {
  TransactionFixture fx;
  std::string b = fx.work.write("b.txt", "one two two two");
  std::string a = fx.work.write("a.txt", "alpha");
  // In b, the all-two hunk runs before the one hunk and does not disturb it; a carries the hash of
  // its current bytes under expected_hash, and the commit goes ahead.
  auto result = fsPatchMany(
      fx.files, testing::fileArgs({entry(b, {hunk("two", "2", true), hunk("one", "1")}),
                                 entry(a, {hunk("alpha", "beta")}, {{"expected_hash", hashFileBytes("alpha")}})}));
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(textAt(*result, "state"), "committed");
  EXPECT_EQ(fx.work.read("b.txt"), "1 2 2 2");
  EXPECT_EQ(fx.work.read("a.txt"), "beta");
  const Json& first = result->at("files").asArray()[0];
  EXPECT_EQ(*first.find("path"), Json(b));  // entry order, though a was applied first
  EXPECT_EQ(*first.find("hunks"), Json(2));
  // 1 2 2 2 is seven bytes.
  EXPECT_EQ(*first.find("bytes"), Json(7));
  JsonArray applied{JsonMap{{"index", 0}, {"replacements", 3}, {"matches", 3}},
                    JsonMap{{"index", 1}, {"replacements", 1}, {"matches", 1}}};
  EXPECT_EQ(*first.find("applied"), Json(applied));
  const Json& op = result->at("operations").asArray()[0];
  EXPECT_EQ(*op.find("hunks"), Json(2));
  EXPECT_EQ(*op.find("applied"), Json(applied));
  EXPECT_EQ(*op.find("existedBefore"), Json(true));
}

TEST(PatchMany, RefusalsLeaveEveryFileAlone) {
  TransactionFixture fx;
  std::string a = fx.work.write("a.txt", "alpha");
  std::string b = fx.work.write("b.txt", "beta");
  struct Case {
    const char* name;
    JsonArray files;
    const char* code;
    std::string message;
  } cases[] = {
      {"second file's hunk finds nothing", {entry(a, {hunk("alpha", "x")}), entry(b, {hunk("beta", "y"), hunk("gamma", "z")})},
       "anchor_conflict", b + ": hunk 1 search text not found"},
      {"hunk not an object", {entry(a, {Json(3)})}, "anchor_conflict", a + ": hunk 0 must be an object"},
      {"empty search", {entry(a, {hunk("", "x")})}, "anchor_conflict", a + ": hunk 0 search is required"},
      {"expected missing", {entry(a, {hunk("alpha", "x")}, {{"expectedMissing", true}})}, "content_conflict",
       "target was expected to be missing"},
      {"stale hash", {entry(a, {hunk("alpha", "x")}, {{"expectedHash", hashFileBytes("old")}})}, "content_conflict",
       "target hash does not match expectedHash"},
      {"duplicate", {entry(a, {hunk("alpha", "x")}), entry(fx.work.path() + "//a.txt", {hunk("alpha", "y")})},
       "duplicate_target", "multiple operations target the same file"},
  };
  // Each case must be refused before anything is written. The error text is the first conflict's
  // message, and only hunk failures are prefixed with the file's path. The duplicate case writes
  // a's path with a doubled slash and is still caught as the same file.
  for (auto& c : cases) {
    auto result = fsPatchMany(fx.files, testing::fileArgs(c.files));
    ASSERT_FALSE(result) << c.name;
    JsonMap map = testing::transactionMap(result);
    EXPECT_EQ(textAt(map, "state"), "rejected") << c.name;
    EXPECT_EQ(textAt(map, "error"), c.message) << c.name;
    EXPECT_EQ(*map.at("conflicts").asArray().at(0).find("code"), Json(c.code)) << c.name;
  }
  EXPECT_EQ(fx.work.read("a.txt"), "alpha");
  EXPECT_EQ(fx.work.read("b.txt"), "beta");
  // None of the rejected calls may create the transactions folder, so the refusals come before any
  // journal is made.
  EXPECT_FALSE(std::filesystem::exists(fx.data.path() + "/transactions"));
}

TEST(PatchMany, MalformedRequestsArePlainErrors) {
  TransactionFixture fx;
  std::string a = fx.work.write("a.txt", "alpha");
  std::string folder = fx.work.file("sub");
  std::filesystem::create_directories(folder);
  std::string missing = fx.work.file("missing.txt");
  // Thirteen empty entries would each be malformed on their own, yet the refusal names only the
  // twelve-file limit.
  JsonArray thirteen(13, Json(JsonMap{}));
  struct Case {
    const char* name;
    JsonMap args;
    std::string message;
    bool prefixOnly;
  } cases[] = {
      {"no files", {}, "files must be a non-empty array", false},
      {"thirteen", testing::fileArgs(thirteen), "fs.patch_many supports at most 12 files per call", false},
      {"no hunks", testing::fileArgs({entry(a, {hunk("alpha", "x")}), JsonMap{{"path", a + "x"}}}),
       "file 1 hunks must be a non-empty array", false},
      {"missing file", testing::fileArgs({entry(missing, {hunk("a", "b")})}), missing + ": ", true},
      {"folder", testing::fileArgs({entry(folder, {hunk("a", "b")})}), folder + " is a directory", false},
  };
  // For a missing file only the path and colon are fixed, because the rest is the platform's own
  // text. None of these errors carries a transaction result.
  for (const auto& c : cases) {
    auto result = fsPatchMany(fx.files, c.args);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(transactionResultOf(result.error()), nullptr) << c.name;
    if (c.prefixOnly)
      EXPECT_TRUE(result.error().text().starts_with(c.message)) << result.error().text();
    else
      EXPECT_EQ(result.error().text(), c.message) << c.name;
  }
  EXPECT_EQ(fx.work.read("a.txt"), "alpha");
}

}  // namespace
}  // namespace havrel
