#include "project/project_detect.h"

#include <array>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "project/package_scripts.h"
#include "project/project_rules.h"
#include "project/target_folder.h"
#include "text/plain_text.h"

namespace havrel {
namespace {

// Looked up in this order; each by its exact name.
constexpr std::array<std::string_view, 19> kManifestNames = {
    "package.json",  "go.mod",         "pyproject.toml", "requirements.txt",  "Pipfile",
    "poetry.lock",   "Cargo.toml",     "pom.xml",        "build.gradle",      "build.gradle.kts",
    "composer.json", "Gemfile",        "deno.json",      "deno.jsonc",        "bun.lockb",
    "bun.lock",      "pnpm-lock.yaml", "yarn.lock",      "package-lock.json",
};

class Detection {
 public:
  explicit Detection(std::string folder) : folder_(std::move(folder)) {}

  void findFixedManifests() {
    for (std::string_view name : kManifestNames) {
      std::string path = platform::joinPath(folder_, std::string(name));
      auto info = platform::pathInfo(path);
      if (!info || info->isDirectory) continue;
      set_.emplace(name);
      addManifest(std::string(name), path, info->size);
    }
  }

  // Solution and C# project files have free names, so they come from the
  // listing. An entry whose information cannot be read still counts.
  void findDotnetManifests() {
    auto entries = platform::listFolder(folder_);
    if (!entries) return;
    for (const auto& entry : *entries) {
      const std::string& name = entry.name;
      std::string lower = asciiLower(name);
      if (!lower.ends_with(".sln") && !lower.ends_with(".csproj")) continue;
      std::string path = platform::joinPath(folder_, name);
      auto info = platform::pathInfo(path);
      if (info && info->isDirectory) continue;
      if (info) addManifest(name, path, info->size);
      set_.insert(std::move(lower));
    }
  }

  void applyRules() {
    if (has("package.json")) applyNodeRule();
    if (has("go.mod")) {
      addType("go");
      addCommand("go-test", "go test", "go test ./...");
      addCommand("go-build", "go build", "go build ./...");
    }
    if (has("pyproject.toml") || has("requirements.txt") || has("Pipfile")) {
      addType("python");
      addCommand("python-test", "pytest", "python -m pytest");
      if (has("requirements.txt")) {
        addCommand("python-install", "pip install", "python -m pip install -r requirements.txt");
      }
    }
    if (has("Cargo.toml")) {
      addType("rust");
      addManager("cargo");
      addCommand("cargo-test", "cargo test", "cargo test");
      addCommand("cargo-build", "cargo build", "cargo build");
    }
    if (has("pom.xml")) {
      addType("java");
      addManager("maven");
      addCommand("maven-test", "mvn test", "mvn test");
      addCommand("maven-package", "mvn package", "mvn package");
    }
    if (has("build.gradle") || has("build.gradle.kts")) {
      addType("java");
      addManager("gradle");
      addCommand("gradle-test", "gradle test", "gradle test");
      addCommand("gradle-build", "gradle build", "gradle build");
    }
    if (hasManifestSuffix(set_, ".sln") || hasManifestSuffix(set_, ".csproj")) {
      addType("dotnet");
      addCommand("dotnet-test", "dotnet test", "dotnet test");
      addCommand("dotnet-build", "dotnet build", "dotnet build");
    }
    if (has("composer.json")) {
      addType("php");
      addManager("composer");
      addCommand("composer-install", "composer install", "composer install");
    }
    if (has("Gemfile")) {
      addType("ruby");
      addManager("bundler");
      addCommand("bundle-install", "bundle install", "bundle install");
    }
    if (has("deno.json") || has("deno.jsonc")) {
      addType("deno");
      addManager("deno");
      addCommand("deno-test", "deno test", "deno test");
    }
    if (commands_.empty()) addCommand("dir", "dir", "Get-ChildItem -Force");
    addCommand("git-status", "git status", "git status --short");
  }

  JsonMap result() const {
    JsonArray types(types_.begin(), types_.end());
    JsonArray managers(managers_.begin(), managers_.end());
    JsonMap scripts;
    for (const auto& [name, command] : scripts_) scripts.emplace(name, command);
    return JsonMap{
        {"path", folder_},         {"types", std::move(types)},     {"packageManagers", std::move(managers)},
        {"manifests", manifests_}, {"scripts", std::move(scripts)}, {"commands", commands_},
    };
  }

 private:
  // Script commands follow a fixed order, whatever the order in the file;
  // presence of the key is enough.
  void applyNodeRule() {
    std::string manager = detectNodePackageManager(set_);
    addType("node");
    addManager(manager);
    scripts_ = readPackageScripts(platform::joinPath(folder_, "package.json"));
    if (scripts_.contains("test")) addCommand("test", "test", manager + " test");
    if (scripts_.contains("build")) addCommand("build", "build", manager + " run build");
    if (scripts_.contains("lint")) addCommand("lint", "lint", manager + " run lint");
    if (scripts_.contains("dev")) addCommand("dev", "dev", manager + " run dev");
    addCommand("install", "install", manager + " install");
  }

  bool has(std::string_view name) const { return set_.contains(name); }

  void addManifest(std::string name, std::string path, int64_t size) {
    manifests_.emplace_back(JsonMap{{"name", std::move(name)}, {"path", std::move(path)}, {"size", size}});
  }

  void addType(std::string_view type) {
    if (!containsString(types_, type)) types_.emplace_back(type);
  }

  void addManager(std::string_view manager) {
    if (!containsString(managers_, manager)) managers_.emplace_back(manager);
  }

  void addCommand(std::string id, std::string label, std::string command) {
    for (const Json& existing : commands_) {
      if (existing.find("id")->asString() == id) return;
    }
    commands_.emplace_back(JsonMap{
        {"id", std::move(id)},
        {"label", std::move(label)},
        {"command", std::move(command)},
        {"shell", "powershell"},
        {"cwd", folder_},
    });
  }

  std::string folder_;
  ManifestSet set_;
  std::vector<std::string> types_;
  std::vector<std::string> managers_;
  JsonArray manifests_;
  std::map<std::string, std::string> scripts_;
  JsonArray commands_;
};

}  // namespace

ToolResult projectDetect(const JsonMap& args) {
  auto folder = targetFolder(args);
  if (!folder) return fail(folder.error());

  Detection detection(std::move(*folder));
  detection.findFixedManifests();
  detection.findDotnetManifests();
  detection.applyRules();
  return detection.result();
}

}  // namespace havrel
