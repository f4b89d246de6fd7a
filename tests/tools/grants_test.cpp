// Standing grants: what a folder grant and a command grant cover (tables of
// escapes that must stay parked), expiry by the clock, and the two events
// that drop every grant: the emergency stop and a change of permission mode.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/test_bridge.h"
#include "support/test_environment.h"
#include "tools/grant_rules.h"
#include "tools/grants.h"

namespace havrel {
namespace {

using testing::HttpReply;
using testing::TestBridge;
using testing::TestEnvironment;

// Each row asks folderHolds whether the path lies in the folder's tree. "/a/bc" starts with the
// text "/a/b" but is a sibling, so it must fail. Posix paths compare with case, while Windows
// paths ignore case and accept either slash. A different drive is always outside. A root folder
// such as "/" or "C:\" holds everything below it, and a UNC share follows the same rules as a
// drive.
TEST(GrantRules, FolderHoldsOnlyItsOwnTree) {
  struct Case {
    std::string folder;
    std::string path;
    PathStyle style;
    bool holds;
  };
  const std::vector<Case> cases = {
      {"/a/b", "/a/b", PathStyle::Posix, true},
      {"/a/b", "/a/b/c/d.txt", PathStyle::Posix, true},
      {"/a/b", "/a/bc", PathStyle::Posix, false},
      {"/a/b", "/a/bc/d.txt", PathStyle::Posix, false},
      {"/a/b", "/a", PathStyle::Posix, false},
      {"/a/b", "/A/b/c", PathStyle::Posix, false},
      {"/", "/etc/passwd", PathStyle::Posix, true},
      {"C:\\Work", "c:\\work\\x.txt", PathStyle::Windows, true},
      {"C:\\Work", "C:/Work/sub/x.txt", PathStyle::Windows, true},
      {"C:\\Work", "C:\\Workshop\\x.txt", PathStyle::Windows, false},
      {"C:\\Work", "D:\\Work\\x.txt", PathStyle::Windows, false},
      {"C:\\", "C:\\x.txt", PathStyle::Windows, true},
      {"\\\\server\\share\\a", "\\\\SERVER\\share\\a\\b", PathStyle::Windows, true},
      {"\\\\server\\share\\a", "\\\\server\\share\\ab", PathStyle::Windows, false},
  };
  // The failure message names the folder and path so a failing row identifies itself.
  for (const Case& c : cases)
    EXPECT_EQ(folderHolds(c.folder, c.path, c.style), c.holds) << c.folder << " holds " << c.path;
}

// pathArguments collects the text of "path" and "targetPath" and the "path" of each item in a
// "files" array. Other keys are ignored, even when their text looks like a path. The result is an
// empty list for a call that names no path, and nullopt when a path is malformed, so that no
// folder grant can vouch for it.
TEST(GrantRules, PathArgumentsAreEveryPathTheCallNames) {
  using Paths = std::optional<std::vector<std::string>>;
  // "content" holds a path-shaped text, yet only the path-naming keys are collected.
  EXPECT_EQ(pathArguments(JsonMap{{"path", "/a"}, {"targetPath", "/b"}, {"content", "/c"}}),
            Paths(std::vector<std::string>{"/a", "/b"}));
  Json files = JsonArray{Json(JsonMap{{"path", "/a"}}), Json(JsonMap{{"path", "/b"}})};
  EXPECT_EQ(pathArguments(JsonMap{{"files", files}}), Paths(std::vector<std::string>{"/a", "/b"}));
  // An empty list, not nullopt: a call without paths is well formed; it just has nothing for a
  // folder to hold.
  EXPECT_EQ(pathArguments(JsonMap{{"command", "ls"}}), Paths(std::vector<std::string>{}));
  // A path that is not text, or an item without one, is covered by no folder.
  EXPECT_EQ(pathArguments(JsonMap{{"path", 3}}), std::nullopt);
  // One item without a "path" makes the whole call nullopt, not just that item.
  EXPECT_EQ(pathArguments(JsonMap{{"files", JsonArray{Json(JsonMap{{"content", "x"}})}}}), std::nullopt);
  // A "files" value that is not an array is malformed too, even when it is a path-shaped text.
  EXPECT_EQ(pathArguments(JsonMap{{"files", "/a"}}), std::nullopt);
}

// commandCovered accepts a command only when it is the granted words followed by
// whitespace-separated plain words; a tab counts as a separator. It refuses any chaining, piping,
// substitution, redirection or grouping sign, cmd's caret and %VAR% forms, and any line break. It
// also refuses a word that merely starts with the prefix ("git statusx"), a command shorter than
// the prefix, and a leading space.
TEST(GrantRules, ACommandGrantCoversOnlyTheCommandWithPlainWordsAdded) {
  struct Case {
    std::string command;
    bool covered;
  };
  const std::vector<Case> cases = {
      {"git status", true},
      {"git status -s", true},
      {"git status\t--short", true},
      {"git statusx", false},
      {"git status; rm -rf x", false},
      {"git status;rm -rf x", false},
      {"git status && rm -rf x", false},
      {"git status & del x", false},
      {"git status | sh", false},
      {"git status || sh", false},
      {"git status $(x)", false},
      {"git status `x`", false},
      {"git status > out", false},
      {"git status < in", false},
      {"git status ^& x", false},
      {"git status %PATH%", false},
      {"git status (x)", false},
      {"git status\nrm -rf x", false},
      {"git status\r\nrm -rf x", false},
      {"git", false},
      {" git status", false},
      {"git log", false},
  };
  // Every row is checked against the one prefix "git status".
  for (const Case& c : cases) EXPECT_EQ(commandCovered("git status", c.command), c.covered) << c.command;
  // An empty prefix covers nothing, so a grant with no words cannot stand for every command.
  EXPECT_FALSE(commandCovered("", "git status"));
  // A prefix of only spaces is treated like an empty one, even against a command that begins with
  // the same spaces.
  EXPECT_FALSE(commandCovered("  ", "  git"));
}

// A store on a clock the test moves.
struct ClockedStore {
  // Declared before store, so env is fully built when the store is constructed from it; members
  // initialise in declaration order.
  TestEnvironment env;
  // The test's own time. Adding to it is the only way the store sees time pass.
  SteadyTime now = std::chrono::steady_clock::now();
  // The clock is installed after this store is built. The expiry test therefore depends on the
  // store reading env's clock at each call.
  GrantStore store{env};
  ClockedStore() {
    // The lambda captures this, so a ClockedStore must stay where it was built; a copy would keep
    // reading the original's now.
    env.clock = [this] { return now; };
  }
};

// Builds an fs.write grant scoped to one folder. The id is not set here: store.add hands back the
// stored copy, and match reports that copy's id.
Grant folderGrant(const std::string& folder) {
  Grant grant;
  grant.tool = "fs.write";
  grant.scope = GrantScope::Folder;
  grant.detail = folder;
  return grant;
}

// root is the folder "a", and the grant covers "a/b" inside it. Paths are judged after "." and
// ".." are resolved: "b/./c/../x.txt" stays inside, but any ".." that climbs out fails, even when
// it climbs into the sibling "bc". The parent folder itself is outside. A call with a missing or
// non-text path is never covered, and a grant covers only its own tool.
TEST(GrantStore, AFolderGrantCoversCallsWhosePathsAllStayInside) {
  testing::TempFolder temp;
  std::string root = temp.file("a");
  ClockedStore clocked;
  // The grant lasts 60 minutes; this test never moves the clock, so it stays live throughout.
  Grant grant = clocked.store.add(folderGrant(temp.file("a/b")), 60);
  const Tool& write = *findTool("fs.write");
  const Tool& writeMany = *findTool("fs.write_many");
  const Tool& move = *findTool("fs.move");
  struct Case {
    const Tool* tool;
    JsonMap args;
    bool covered;
  };
  // Builds one fs.write_many item with a path and some content.
  auto item = [](const std::string& path) { return Json(JsonMap{{"path", path}, {"content", "x"}}); };
  const std::vector<Case> cases = {
      {&write, {{"path", root + "/b/x.txt"}}, true},
      {&write, {{"path", root + "/b/deep/er/x.txt"}}, true},
      {&write, {{"path", root + "/b/./c/../x.txt"}}, true},
      {&write, {{"path", root + "/b/../x.txt"}}, false},
      {&write, {{"path", root + "/b/../../x.txt"}}, false},
      {&write, {{"path", root + "/b/../bc/x.txt"}}, false},
      {&write, {{"path", root + "/bc/x.txt"}}, false},
      {&write, {{"path", root}}, false},
      {&write, {{"content", "no path"}}, false},
      {&write, {{"path", 7}}, false},
      // Another tool is not covered by a grant for fs.write.
      {&move, {{"path", root + "/b/x.txt"}, {"targetPath", root + "/b/y.txt"}}, false},
  };
  // has_value only: which grant matched is checked separately below.
  for (const Case& c : cases)
    EXPECT_EQ(clocked.store.match(*c.tool, c.args).has_value(), c.covered)
        << c.tool->name << " " << encodeJsonCompact(Json(c.args));

  // A second grant on the same folder for the other tool; both live in the store at once.
  Grant many = folderGrant(temp.file("a/b"));
  many.tool = "fs.write_many";
  Grant stored = clocked.store.add(many, 60);
  // Every item inside the folder matches, and match returns the id of the grant for the call's own
  // tool.
  EXPECT_EQ(clocked.store.match(writeMany, {{"files", JsonArray{item(root + "/b/1"), item(root + "/b/2")}}}),
            stored.id);
  // One item outside ("c") is enough to refuse the whole call.
  EXPECT_EQ(clocked.store.match(writeMany, {{"files", JsonArray{item(root + "/b/1"), item(root + "/c/2")}}}),
            std::nullopt);
  // An empty list has no path outside, yet it still matches nothing: a folder grant needs at least
  // one path to vouch for.
  EXPECT_EQ(clocked.store.match(writeMany, {{"files", JsonArray{}}}), std::nullopt);
  // The first grant still answers for fs.write after the second was added.
  EXPECT_EQ(clocked.store.match(write, {{"path", root + "/b/x"}}), grant.id);
}

// A grant added for 1 minute is still listed at 59 seconds and gone at exactly 60, so expiry is
// reached at the full minute. list() leaves out expired grants. Revoking an expired grant returns
// false because there is nothing left to drop. A live grant revokes once with true and then false.
TEST(GrantStore, GrantsExpireAfterTheirMinutesAndCanBeRevoked) {
  ClockedStore clocked;
  const Tool& mkdir = *findTool("fs.mkdir");
  // Only the tool is set. The same value is added twice and becomes two grants with separate ids
  // and lifetimes.
  Grant tool;
  tool.tool = "fs.mkdir";
  Grant shortOne = clocked.store.add(tool, 1);
  Grant longOne = clocked.store.add(tool, 90);
  EXPECT_EQ(clocked.store.list().size(), 2u);
  clocked.now += std::chrono::seconds(59);
  EXPECT_EQ(clocked.store.list().size(), 2u);
  clocked.now += std::chrono::seconds(1);
  ASSERT_EQ(clocked.store.list().size(), 1u);
  EXPECT_EQ(clocked.store.list()[0].id, longOne.id);
  EXPECT_FALSE(clocked.store.revoke(shortOne.id));
  // With the short grant expired, match picks the one that is left.
  EXPECT_EQ(clocked.store.match(mkdir, {{"path", "/x"}}), longOne.id);
  EXPECT_TRUE(clocked.store.revoke(longOne.id));
  EXPECT_EQ(clocked.store.match(mkdir, {{"path", "/x"}}), std::nullopt);
  EXPECT_FALSE(clocked.store.revoke(longOne.id));
}

// Through the bridge: a remembered approval makes the next call run, logged
// with its grant; the stop and a mode change end it.
class GrantsThroughTheBridge : public ::testing::Test {
 protected:
  // In "ask" mode fs.mkdir asks, so an ungranted mkdir parks with 409. That is what the grant is
  // meant to change.
  void SetUp() override {
    bridge.pair();
    bridge.setMode("ask");
  }

  // Creates a folder under the bridge's data folder, so the effect can be checked on disk.
  HttpReply mkdir(const std::string& name) {
    return bridge.callTool("fs.mkdir", JsonMap{{"path", bridge.data().file(name)}});
  }

  // Parks mkdir of name, approves it remembering the tool; the grant's id.
  std::string approveRemembering(const std::string& name) {
    // A 409 reply means the call was parked awaiting approval.
    HttpReply parked = mkdir(name);
    EXPECT_EQ(parked.status, 409) << parked.body;
    Json parkedBody = parked.json();
    // If requestId is missing, the post goes to "/approval/" with no id and the status check fails
    // instead of crashing on a null.
    const Json* id = parkedBody.find("requestId");
    // The "remember" part turns this approval into a standing grant for the whole tool, lasting 60
    // minutes.
    HttpReply approved = bridge.authedPost("/approval/" + (id ? id->asString() : ""),
                                           R"({"approved": true, "remember": {"scope": "tool", "minutes": 60}})");
    EXPECT_EQ(approved.status, 200) << approved.body;
    HttpReply listed = bridge.authedGet("/grants");
    Json body = listed.json();
    const Json* grants = body.find("grants");
    // Exactly one grant is expected. Otherwise the helper records a failure and returns an empty
    // id, so callers never read a missing row.
    if (!grants || !grants->isArray() || grants->asArray().size() != 1) {
      ADD_FAILURE() << listed.body;
      return "";
    }
    const Json& row = grants->asArray()[0];
    EXPECT_EQ(*row.find("tool"), Json("fs.mkdir"));
    EXPECT_EQ(*row.find("scope"), Json("tool"));
    return row.find("id")->asString();
  }

  TestBridge bridge;
};

// With the grant in place, the next mkdir runs at once, creates the folder, and its log line
// carries the grant's id. After the first revoke, the route answers 404 for the same id.
TEST_F(GrantsThroughTheBridge, ARememberedToolRunsDirectlyAndItsLogLineNamesTheGrant) {
  std::string grant = approveRemembering("first");
  HttpReply direct = mkdir("second");
  EXPECT_EQ(direct.status, 200) << direct.body;
  EXPECT_TRUE(std::filesystem::is_directory(bridge.data().file("second")));
  // value_or makes a missing log fail the search below instead of throwing.
  std::string log = platform::readWholeFile(bridge.app().settings.logPath).value_or("");
  EXPECT_NE(log.find("\"grant\":\"" + grant + "\""), std::string::npos) << log;
  // Another tool of the same risk still parks.
  EXPECT_EQ(bridge.callTool("browser.open", JsonMap{{"url", "https://example.com"}}).status, 409);
  // Revoked, the same call parks again.
  EXPECT_EQ(bridge.authedPost("/grants/" + grant + "/revoke").status, 200);
  // The grant is already gone, so a second revoke finds nothing.
  EXPECT_EQ(bridge.authedPost("/grants/" + grant + "/revoke").status, 404);
  EXPECT_EQ(mkdir("third").status, 409);
}

// The emergency stop empties the grant store.
TEST_F(GrantsThroughTheBridge, TheEmergencyStopDropsEveryGrant) {
  approveRemembering("first");
  ASSERT_EQ(bridge.authedPost("/emergency-stop").status, 200);
  EXPECT_TRUE(bridge.app().grants.list().empty());
  // Releasing the stop means the next call is judged only by mode and grants. Its 409 then shows
  // that the grant is gone.
  bridge.app().stop.release();
  EXPECT_EQ(mkdir("second").status, 409);
}

// Mode "auto" allows fs.mkdir anyway, so the test switches back to "ask" to see that the earlier
// grant did not survive.
TEST_F(GrantsThroughTheBridge, AChangeOfModeDropsEveryGrant) {
  approveRemembering("first");
  // Setting the mode it already has keeps them.
  ASSERT_EQ(bridge.authedPost("/settings/permission-mode", R"({"mode": "ask"})").status, 200);
  EXPECT_EQ(bridge.app().grants.list().size(), 1u);
  ASSERT_EQ(bridge.authedPost("/settings/permission-mode", R"({"mode": "auto"})").status, 200);
  EXPECT_TRUE(bridge.app().grants.list().empty());
  ASSERT_EQ(bridge.authedPost("/settings/permission-mode", R"({"mode": "ask"})").status, 200);
  EXPECT_EQ(mkdir("second").status, 409);
}

// A command grant with prefix "echo" for the cmd shell. Later calls with plain added words run.
// Chained, substituted or multi-line commands still park, as does a longer word such as "echoes".
// The same command under another shell also parks, so the grant is tied to the shell it was given
// for.
TEST_F(GrantsThroughTheBridge, ACommandGrantLetsOnlyPlainWordsRide) {
  HttpReply parked = bridge.callTool("shell.run", JsonMap{{"command", "echo hello"}, {"shell", "cmd"}});
  ASSERT_EQ(parked.status, 409);
  Json parkedBody = parked.json();
  // Dereferences the id directly: the status assert above already stopped the test if nothing was
  // parked.
  std::string id = parkedBody.find("requestId")->asString();
  HttpReply approved = bridge.authedPost(
      "/approval/" + id, R"({"approved": true, "remember": {"scope": "command", "minutes": 5, "prefix": "echo"}})");
  ASSERT_EQ(approved.status, 200) << approved.body;
  EXPECT_EQ(bridge.callTool("shell.run", JsonMap{{"command", "echo again"}, {"shell", "cmd"}}).status, 200);
  for (const char* command : {"echo x; echo y", "echo x && echo y", "echo $(id)", "echoes", "echo x\necho y"})
    EXPECT_EQ(bridge.callTool("shell.run", JsonMap{{"command", command}, {"shell", "cmd"}}).status, 409) << command;
  // Another shell is another grant.
  EXPECT_EQ(bridge.callTool("shell.run", JsonMap{{"command", "echo again"}, {"shell", "powershell"}}).status, 409);
}

}  // namespace
}  // namespace havrel
