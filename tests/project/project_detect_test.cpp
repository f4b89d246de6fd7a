#include "project/project_detect.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "project/package_scripts.h"
#include "project/project_rules.h"
#include "support/system_texts.h"
#include "support/temp_folder.h"
#include "support/test_bridge.h"

namespace havrel {
namespace {

using testing::TempFolder;
using Strings = std::vector<std::string>;

JsonMap detect(const std::string& path) {
  auto result = projectDetect(JsonMap{{"path", path}});
  EXPECT_TRUE(result.has_value()) << result.error().message;
  return result.value_or(JsonMap{});
}

Strings texts(const Json& list, const char* key = nullptr) {
  Strings out;
  for (const Json& item : list.asArray()) out.push_back(key ? item.find(key)->asString() : item.asString());
  return out;
}

// "id=command" per suggested command, in order.
Strings commandLines(const JsonMap& result) {
  Strings out;
  for (const Json& c : result.at("commands").asArray()) {
    out.push_back(c.find("id")->asString() + "=" + c.find("command")->asString());
  }
  return out;
}

TEST(ProjectDetect, FolderContentsDecideTypesManagersAndCommands) {
  const std::string twoScripts = R"({"scripts": {"build": "tsc", "test": "jest"}})";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    Strings types, managers, manifests, commands;
  } cases[] = {
      {"nothing known",
       {{"README.md", "x"}, {"sub/package.json", "{}"}},
       {},
       {},
       {},
       {"dir=Get-ChildItem -Force", "git-status=git status --short"}},
      {"yarn, test before build",
       {{"package.json", twoScripts}, {"yarn.lock", ""}},
       {"node"},
       {"yarn"},
       {"package.json", "yarn.lock"},
       {"test=yarn test", "build=yarn run build", "install=yarn install", "git-status=git status --short"}},
      {"bun lock wins over yarn",
       {{"package.json", R"({"scripts": {"dev": "vite", "lint": "eslint"}})"}, {"bun.lock", ""}, {"yarn.lock", ""}},
       {"node"},
       {"bun"},
       {"package.json", "bun.lock", "yarn.lock"},
       {"lint=bun run lint", "dev=bun run dev", "install=bun install", "git-status=git status --short"}},
      {"pnpm",
       {{"package.json", "{}"}, {"pnpm-lock.yaml", ""}},
       {"node"},
       {"pnpm"},
       {"package.json", "pnpm-lock.yaml"},
       {"install=pnpm install", "git-status=git status --short"}},
      {"npm lock only reported",
       {{"package.json", "{}"}, {"package-lock.json", "{}"}},
       {"node"},
       {"npm"},
       {"package.json", "package-lock.json"},
       {"install=npm install", "git-status=git status --short"}},
      {"lock without manifest",
       {{"package-lock.json", "{}"}},
       {},
       {},
       {"package-lock.json"},
       {"dir=Get-ChildItem -Force", "git-status=git status --short"}},
      {"maven and gradle",
       {{"build.gradle", ""}, {"pom.xml", ""}},
       {"java"},
       {"maven", "gradle"},
       {"pom.xml", "build.gradle"},
       {"maven-test=mvn test", "maven-package=mvn package", "gradle-test=gradle test", "gradle-build=gradle build",
        "git-status=git status --short"}},
      {"requirements only",
       {{"requirements.txt", ""}},
       {"python"},
       {},
       {"requirements.txt"},
       {"python-test=python -m pytest", "python-install=python -m pip install -r requirements.txt",
        "git-status=git status --short"}},
      {"pyproject and poetry lock",
       {{"poetry.lock", ""}, {"pyproject.toml", ""}},
       {"python"},
       {},
       {"pyproject.toml", "poetry.lock"},
       {"python-test=python -m pytest", "git-status=git status --short"}},
      {"dotnet by suffix, folders and subfolders ignored",
       {{"App.SLN", ""}, {"x.csproj/inner.txt", ""}, {"sub/Deep.csproj", ""}},
       {"dotnet"},
       {},
       {"App.SLN"},
       {"dotnet-test=dotnet test", "dotnet-build=dotnet build", "git-status=git status --short"}},
      {"go and rust in rule order",
       {{"Cargo.toml", ""}, {"go.mod", ""}},
       {"go", "rust"},
       {"cargo"},
       {"go.mod", "Cargo.toml"},
       {"go-test=go test ./...", "go-build=go build ./...", "cargo-test=cargo test", "cargo-build=cargo build",
        "git-status=git status --short"}},
      {"php, ruby, deno",
       {{"Gemfile", ""}, {"composer.json", "{}"}, {"deno.jsonc", ""}, {"deno.json", ""}},
       {"php", "ruby", "deno"},
       {"composer", "bundler", "deno"},
       {"composer.json", "Gemfile", "deno.json", "deno.jsonc"},
       {"composer-install=composer install", "bundle-install=bundle install", "deno-test=deno test",
        "git-status=git status --short"}},
      {"a folder named like a manifest",
       {{"package.json/x", ""}, {"go.mod", ""}},
       {"go"},
       {},
       {"go.mod"},
       {"go-test=go test ./...", "go-build=go build ./...", "git-status=git status --short"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    for (const auto& [name, content] : c.files) folder.write(name, content);
    JsonMap result = detect(folder.path());
    EXPECT_EQ(result.at("path").asString(), folder.path());
    EXPECT_EQ(texts(result.at("types")), c.types);
    EXPECT_EQ(texts(result.at("packageManagers")), c.managers);
    EXPECT_EQ(texts(result.at("manifests"), "name"), c.manifests);
    EXPECT_EQ(commandLines(result), c.commands);
  }
}

// Fixed names are looked up in the file system, so their letter case is the
// file system's: a case-sensitive one (as on Linux) does not see
// "PACKAGE.JSON" as package.json, a case-insensitive one (Windows) does.
TEST(ProjectDetect, LetterCaseOfFixedNamesIsTheFileSystems) {
  TempFolder folder;
  folder.write("PACKAGE.JSON", "{}");
  const bool caseSensitive = !std::filesystem::exists(folder.file("package.json"));
  JsonMap result = detect(folder.path());
  if (caseSensitive) {
    EXPECT_EQ(texts(result.at("types")), Strings{});
    EXPECT_EQ(texts(result.at("packageManagers")), Strings{});
    EXPECT_EQ(texts(result.at("manifests"), "name"), Strings{});
    EXPECT_EQ(commandLines(result), (Strings{"dir=Get-ChildItem -Force", "git-status=git status --short"}));
  } else {
    EXPECT_EQ(texts(result.at("types")), Strings{"node"});
    EXPECT_EQ(texts(result.at("packageManagers")), Strings{"npm"});
    EXPECT_EQ(texts(result.at("manifests"), "name"), Strings{"package.json"});
    EXPECT_EQ(commandLines(result), (Strings{"install=npm install", "git-status=git status --short"}));
  }
}

TEST(ProjectDetect, ResultShapeForAFilePath) {
  TempFolder folder;
  folder.write("package.json", R"({"scripts": {"test": "jest", "start": "node ."}})");
  folder.write("src/index.js", "");
  JsonMap result = detect(folder.file("package.json"));
  EXPECT_EQ(result.at("path").asString(), folder.path());
  EXPECT_EQ(result.at("scripts"), Json(JsonMap{{"test", "jest"}, {"start", "node ."}}));
  const Json& manifest = result.at("manifests").asArray().at(0);
  EXPECT_EQ(*manifest.find("path"), Json(folder.file("package.json")));
  EXPECT_EQ(*manifest.find("size"), Json(folder.read("package.json").size()));
  for (const Json& command : result.at("commands").asArray()) {
    EXPECT_EQ(*command.find("shell"), Json("powershell"));
    EXPECT_EQ(*command.find("cwd"), Json(folder.path()));
  }
  EXPECT_EQ(texts(result.at("commands"), "label"), (Strings{"test", "install", "git status"}));
}

TEST(ProjectDetect, AnswerOverHttpKeepsEmptyListsAsLists) {
  testing::TestBridge bridge;
  bridge.pair();
  bridge.setMode("ask");  // a low-risk tool runs without approval
  TempFolder empty;
  auto reply = bridge.callTool("project.detect", JsonMap{{"path", empty.path()}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  for (const char* part : {R"("types": [])", R"("packageManagers": [])", R"("manifests": [])", R"("scripts": {})"}) {
    EXPECT_NE(reply.body.find(part), std::string::npos) << reply.body;
  }
}

TEST(ProjectDetect, PathThatNamesNothingIsAnError) {
  TempFolder folder;
  auto result = projectDetect(JsonMap{{"path", folder.file("nope")}});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "stat " + folder.file("nope") + ": " + testing::notFoundText(folder.file("nope")));
}

TEST(ProjectDetect, PackageScriptsDegradeToEmpty) {
  const std::string valid = R"({"scripts": {"test": "jest"}})";
  const std::map<std::string, std::string> jest = {{"test", "jest"}};
  struct Case {
    const char* what;
    std::string content;
    std::map<std::string, std::string> scripts;
  } cases[] = {
      {"exactly 1 MiB is read", valid + std::string(kMaxPackageManifestBytes - valid.size(), ' '), jest},
      {"one byte over 1 MiB", valid + std::string(kMaxPackageManifestBytes + 1 - valid.size(), ' '), {}},
      {"not JSON", "{\"scripts\": {\"test\": \"jest\"", {}},
      {"top level is a list", "[" + valid + "]", {}},
      {"exact member wins, given last", R"({"Scripts": {"build": "b"}, "scripts": {"test": "jest"}})", jest},
      {"exact member wins, given first", R"({"scripts": {"test": "jest"}, "Scripts": {"build": "b"}})", jest},
      {"other letter cases: the last one", R"({"SCRIPTS": {"build": "b"}, "Scripts": {"test": "jest"}})", jest},
      {"a numeric script", R"({"scripts": {"test": "jest", "n": 1}})", {}},
      {"scripts null", R"({"scripts": null})", {}},
      {"scripts a text", R"({"scripts": "jest"})", {}},
      {"no scripts, other members ignored", R"({"name": 5, "dependencies": [1]})", {}},
      {"empty script value still present", R"({"scripts": {"test": ""}})", {{"test", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.write("package.json", c.content);
    EXPECT_EQ(readPackageScripts(folder.file("package.json")), c.scripts);
    JsonMap result = detect(folder.path());
    Strings expected = c.scripts.empty()
                           ? Strings{"install=npm install", "git-status=git status --short"}
                           : Strings{"test=npm test", "install=npm install", "git-status=git status --short"};
    EXPECT_EQ(commandLines(result), expected);
  }
  EXPECT_TRUE(readPackageScripts("/nonexistent/package.json").empty());
}

TEST(ProjectDetect, RuleHelpers) {
  ManifestSet set = {"package.json", "bun.lockb", "app.sln"};
  EXPECT_TRUE(hasManifestSuffix(set, ".sln"));
  EXPECT_FALSE(hasManifestSuffix(set, ".csproj"));
  EXPECT_TRUE(hasManifestSuffix(ManifestSet{"Odd.CSPROJ"}, ".csproj"));
  EXPECT_EQ(detectNodePackageManager(set), "bun");
  EXPECT_EQ(detectNodePackageManager({"pnpm-lock.yaml", "yarn.lock"}), "pnpm");
  EXPECT_EQ(detectNodePackageManager({"package-lock.json"}), "npm");
  EXPECT_TRUE(containsString({"go", "rust"}, "rust"));
  EXPECT_FALSE(containsString({"go", "rust"}, "Rust"));
}

}  // namespace
}  // namespace havrel
