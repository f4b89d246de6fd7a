// git_status and git_diff against real repositories made with the git
// program, and against stand-ins for git written as shell scripts.
#include "project/git.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "text/plain_text.h"

namespace havrel {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;
using Strings = std::vector<std::string>;

// Real repositories made with the git program, shielded from the machine's
// own git configuration.
class Git : public ::testing::Test {
 protected:
  TempFolder home_;
  ScopedEnv homeEnv_{"HOME", home_.path()};
  ScopedEnv globalEnv_{"GIT_CONFIG_GLOBAL", "/dev/null"};
  ScopedEnv systemEnv_{"GIT_CONFIG_NOSYSTEM", "1"};
  TempFolder repo_;

  // Runs git in the repository and returns its whole output.
  std::string git(const Strings& args) {
    platform::ProcessOptions options;
    options.argv = {"git"};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.workingFolder = repo_.path();
    auto run = platform::runProcess(options);
    EXPECT_TRUE(run.has_value()) << run.error().message;
    if (!run) return "";
    EXPECT_EQ(run->exitCode, 0) << run->stderrText;
    return run->stdoutText;
  }

  // A repository on branch "main" with one commit of the given files.
  void initRepo(const std::vector<std::pair<std::string, std::string>>& files) {
    git({"init", "-q", "-b", "main"});
    git({"config", "user.name", "Test"});
    git({"config", "user.email", "test@example.invalid"});
    for (const auto& [name, content] : files) repo_.write(name, content);
    git({"add", "-A"});
    git({"commit", "-q", "-m", "first"});
  }

  std::string root() const { return std::filesystem::canonical(repo_.path()).string(); }
};

Strings changedLines(const JsonMap& status) {
  Strings out;
  for (const Json& entry : status.at("changed").asArray()) {
    out.push_back(entry.find("code")->asString() + "|" + entry.find("path")->asString());
  }
  return out;
}

TEST_F(Git, CleanTreeKeepsTheBranchHeader) {
  initRepo({{"a.txt", "a\n"}});
  auto status = gitStatus(JsonMap{{"path", repo_.path()}});
  ASSERT_TRUE(status.has_value()) << status.error().message;
  EXPECT_EQ(status->at("path"), Json(repo_.path()));
  EXPECT_EQ(status->at("repoRoot"), Json(root()));
  EXPECT_EQ(status->at("branch"), Json("main"));
  EXPECT_EQ(status->at("status"), Json("## main\n"));
  EXPECT_EQ(status->at("changed"), Json(JsonArray{}));
  EXPECT_EQ(status->at("total"), Json(0));
}

TEST_F(Git, StatusListsEveryKindOfChangeInOutputOrder) {
  initRepo(
      {{"both.txt", "1\n"}, {"gone.txt", "1\n"}, {"old.txt", "same\n"}, {"staged.txt", "1\n"}, {"work.txt", "1\n"}});
  repo_.write("added.txt", "new\n");
  git({"add", "added.txt"});
  repo_.write("both.txt", "2\n");
  git({"add", "both.txt"});
  repo_.write("both.txt", "3\n");
  std::filesystem::remove(repo_.file("gone.txt"));
  git({"mv", "old.txt", "renamed.txt"});
  repo_.write("staged.txt", "2\n");
  git({"add", "staged.txt"});
  repo_.write("work.txt", "2\n");
  repo_.write("with space.txt", "u\n");
  repo_.write("untracked.txt", "u\n");

  auto status = gitStatus(JsonMap{{"path", repo_.file("work.txt")}});  // a file: its folder is used
  ASSERT_TRUE(status.has_value()) << status.error().message;
  EXPECT_EQ(status->at("path"), Json(repo_.path()));
  EXPECT_EQ(changedLines(*status),
            (Strings{"A|added.txt", "MM|both.txt", "D|gone.txt", "R|old.txt -> renamed.txt", "M|staged.txt",
                     "M|work.txt", "??|untracked.txt", "??|\"with space.txt\""}));
  EXPECT_EQ(status->at("total"), Json(8));
  EXPECT_TRUE(status->at("status").asString().starts_with("## main\n")) << status->at("status").asString();
}

TEST_F(Git, DetachedHeadHasNoBranch) {
  initRepo({{"a.txt", "a\n"}});
  git({"checkout", "-q", "--detach"});
  repo_.write("sub/inner.txt", "x\n");
  auto status = gitStatus(JsonMap{{"path", repo_.path() + "/sub"}});
  ASSERT_TRUE(status.has_value()) << status.error().message;
  EXPECT_EQ(status->at("branch"), Json(""));
  EXPECT_EQ(status->at("repoRoot"), Json(root()));
  EXPECT_TRUE(status->at("status").asString().starts_with("## HEAD (no branch)")) << status->at("status").asString();
  EXPECT_EQ(changedLines(*status), Strings{"??|./"});
}

TEST_F(Git, DiffStagedUnstagedAndStat) {
  initRepo({{"a.txt", "one\n"}, {"b.txt", "two\n"}});
  repo_.write("a.txt", "one changed\n");
  repo_.write("b.txt", "two staged\n");
  git({"add", "b.txt"});
  struct Case {
    Json staged, stat;
    bool stagedUsed, statUsed;
    Strings present, absent;
  } cases[] = {
      {Json(), Json(), false, false, {"+one changed", "diff --git a/a.txt"}, {"b.txt"}},
      {Json(true), Json(), true, false, {"+two staged", "diff --git a/b.txt"}, {"a.txt"}},
      {Json("true"), Json(), false, false, {"+one changed"}, {"b.txt"}},  // only a JSON true counts
      {Json(false), Json(true), false, true, {" a.txt | 2 +-", "1 file changed"}, {"b.txt", "diff --git"}},
      {Json(true), Json(true), true, true, {" b.txt | 2 +-"}, {"a.txt", "diff --git"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(encodeJsonCompact(c.staged) + " " + encodeJsonCompact(c.stat));
    JsonMap args{{"path", repo_.path()}};
    if (!c.staged.isNull()) args["staged"] = c.staged;
    if (!c.stat.isNull()) args["stat"] = c.stat;
    auto diff = gitDiff(args);
    ASSERT_TRUE(diff.has_value()) << diff.error().message;
    const std::string& text = diff->at("diff").asString();
    EXPECT_EQ(diff->at("staged"), Json(c.stagedUsed));
    EXPECT_EQ(diff->at("stat"), Json(c.statUsed));
    EXPECT_EQ(diff->at("bytes"), Json(text.size()));
    EXPECT_EQ(diff->at("truncated"), Json(false));
    EXPECT_EQ(diff->at("repoRoot"), Json(root()));
    for (const auto& part : c.present) EXPECT_NE(text.find(part), std::string::npos) << text;
    for (const auto& part : c.absent) EXPECT_EQ(text.find(part), std::string::npos) << text;
  }
}

TEST_F(Git, DiffIsCutAtTheClampedByteLimit) {
  std::string lines;
  for (int i = 0; i < 40000; ++i) lines += "line " + std::to_string(i) + " of the original text\n";
  initRepo({{"big.txt", lines}});
  std::string changed;
  for (int i = 0; i < 40000; ++i) changed += "line " + std::to_string(i) + " after the change\n";
  repo_.write("big.txt", changed);

  const std::string full = git({"diff"});
  ASSERT_GT(full.size(), 1000000u);

  struct Case {
    Json maxBytes;
    size_t bytes;
  } cases[] = {
      {Json(10), 1000}, {Json(5000000), 1000000}, {Json("many"), 120000}, {Json(), 120000}, {Json(2500.9), 2500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(encodeJsonCompact(c.maxBytes));
    JsonMap args{{"path", repo_.path()}};
    if (!c.maxBytes.isNull()) args["maxBytes"] = c.maxBytes;
    auto diff = gitDiff(args);
    ASSERT_TRUE(diff.has_value()) << diff.error().message;
    EXPECT_EQ(diff->at("bytes"), Json(c.bytes));
    EXPECT_EQ(diff->at("truncated"), Json(true));
    EXPECT_EQ(diff->at("diff").asString(), full.substr(0, c.bytes));
  }
}

TEST_F(Git, DiffOfExactlyTheLimitIsWhole) {
  initRepo({{"a.txt", std::string(600, 'a') + "\n"}});
  repo_.write("a.txt", std::string(600, 'b') + "\n");
  auto whole = gitDiff(JsonMap{{"path", repo_.path()}});
  ASSERT_TRUE(whole.has_value()) << whole.error().message;
  const std::string full = whole->at("diff").asString();
  ASSERT_GT(full.size(), 1001u);
  ASSERT_LT(full.size(), 120000u);

  auto exact = gitDiff(JsonMap{{"path", repo_.path()}, {"maxBytes", Json(full.size())}});
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->at("diff").asString(), full);
  EXPECT_EQ(exact->at("truncated"), Json(false));

  auto over = gitDiff(JsonMap{{"path", repo_.path()}, {"maxBytes", Json(full.size() - 1)}});
  ASSERT_TRUE(over.has_value());
  EXPECT_EQ(over->at("bytes"), Json(full.size() - 1));
  EXPECT_EQ(over->at("diff").asString(), full.substr(0, full.size() - 1));
  EXPECT_EQ(over->at("truncated"), Json(true));
}

TEST_F(Git, FailuresCarryGitsOwnMessage) {
  // A folder outside any repository: git's own words, trimmed.
  ScopedEnv ceiling("GIT_CEILING_DIRECTORIES", std::filesystem::path(repo_.path()).parent_path().string());
  auto status = gitStatus(JsonMap{{"path", repo_.path()}});
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message, "fatal: not a git repository (or any of the parent directories): .git");
  auto diff = gitDiff(JsonMap{{"path", repo_.path()}});
  ASSERT_FALSE(diff.has_value());
  EXPECT_NE(diff.error().message.find("ot a git repository"), std::string::npos) << diff.error().message;
  EXPECT_EQ(diff.error().message, std::string(trimSpace(diff.error().message)));

  // A path that names nothing fails before git runs.
  for (auto result :
       {gitStatus(JsonMap{{"path", repo_.file("nope")}}), gitDiff(JsonMap{{"path", repo_.file("nope")}})}) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "stat " + repo_.file("nope") + ": no such file or directory");
  }
}

// A stand-in "git" on PATH shows how output, exit codes and the deadline
// are turned into results.
TEST_F(Git, OutputCapsAndFailureTexts) {
  TempFolder bin;
  bin.writeExecutable("git", R"(#!/bin/sh
case "$1" in
  print) printf 'abcdef' ;;
  quiet) exit 3 ;;
  noisy) printf '  \n bad thing \n' >&2; printf 'partial'; exit 1 ;;
  hang) /bin/sleep 30 ;;
esac
)");
  ScopedEnv path("PATH", bin.path());
  struct Case {
    std::string command;
    int64_t maxBytes;
    std::string output, error;
  } cases[] = {
      {"print", 4, "abcd", ""},
      {"print", 6, "abcdef", ""},
      {"print", 0, "abcdef", ""},
      {"print", -1, "abcdef", ""},
      {"quiet", 0, "", "exit status 3"},
      {"noisy", 0, "", "bad thing"},
      {"hang", 0, "", "git command timed out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + std::to_string(c.maxBytes));
    auto out = gitOutput(repo_.path(), c.maxBytes, {c.command}, std::chrono::milliseconds(300));
    if (c.error.empty()) {
      ASSERT_TRUE(out.has_value()) << out.error().message;
      EXPECT_EQ(*out, c.output);
    } else {
      ASSERT_FALSE(out.has_value());
      EXPECT_EQ(out.error().message, c.error);
    }
  }
}

TEST_F(Git, StatusTextIsCappedAndQueryFailuresLeaveEmptyFields) {
  TempFolder bin;
  bin.writeExecutable("git", R"(#!/bin/sh
case "$1" in
  rev-parse) printf '  /some/root \n' ;;
  branch) echo 'fatal: no branch' >&2; exit 128 ;;
  status) echo '## main'; i=0; while [ $i -lt 2000 ]; do echo "?? file-$i.txt"; i=$((i+1)); done ;;
esac
)");
  ScopedEnv path("PATH", bin.path());
  auto status = gitStatus(JsonMap{{"path", repo_.path()}});
  ASSERT_TRUE(status.has_value()) << status.error().message;
  EXPECT_EQ(status->at("repoRoot"), Json("/some/root"));
  EXPECT_EQ(status->at("branch"), Json(""));
  const std::string& text = status->at("status").asString();
  EXPECT_EQ(text.size(), 20000u);
  const JsonArray& changed = status->at("changed").asArray();
  ASSERT_FALSE(changed.empty());
  EXPECT_EQ(status->at("total"), Json(changed.size()));
  // The cut leaves a partial last line, kept as an entry.
  std::string lastLine = text.substr(text.rfind('\n') + 1);
  EXPECT_EQ(*changed.back().find("path"), Json(std::string(trimSpace(lastLine.substr(2)))));
  EXPECT_FALSE(lastLine.ends_with(".txt")) << lastLine;
}

}  // namespace
}  // namespace havrel
