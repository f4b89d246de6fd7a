/*
 * Looks only at the top level of one folder for known manifest and lock files, and derives project
 * types, package managers and suggested commands from them. projectDetect resolves the folder and
 * then drives a Detection object in a fixed order: fixed-name lookups, the folder listing for
 * solution and C# project files, then the rules, and last the read-out as a JSON map. The rules
 * see only the ManifestSet that the two find steps fill, so the finds must run first. addType,
 * addManager and addCommand drop repeats, so each item keeps the place where it was first met.
 */
#include "project/project_detect.h"

#include <array>
#include <vector>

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

// One suggested command; addCommand compares the id to drop a repeat.
struct CommandText {
  const char* id;
  const char* label;
  const char* command;
  const char* onlyWith = nullptr;  // a manifest that must also be present
};

// A toolchain found by any one of its manifests: a name starting with "."
// is a suffix any manifest may end with (solution and C# project files).
struct ToolchainRule {
  // Any one of these present triggers the rule; e.g. build.gradle.kts alone gives type java with
  // manager gradle.
  std::vector<std::string_view> manifests;
  const char* type;
  const char* manager;  // nullptr: none to report
  std::vector<CommandText> commands;
};

// Applied in this order after the Node rule; types, managers and commands
// keep the order they are first met in.
const ToolchainRule kToolchainRules[] = {
    {{"go.mod"}, "go", nullptr, {{"go-test", "go test", "go test ./..."}, {"go-build", "go build", "go build ./..."}}},
    {{"pyproject.toml", "requirements.txt", "Pipfile"},
     "python",
     nullptr,
     {{"python-test", "pytest", "python -m pytest"},
      {"python-install", "pip install", "python -m pip install -r requirements.txt", "requirements.txt"}}},
    {{"Cargo.toml"},
     "rust",
     "cargo",
     {{"cargo-test", "cargo test", "cargo test"}, {"cargo-build", "cargo build", "cargo build"}}},
    {{"pom.xml"},
     "java",
     "maven",
     {{"maven-test", "mvn test", "mvn test"}, {"maven-package", "mvn package", "mvn package"}}},
    {{"build.gradle", "build.gradle.kts"},
     "java",
     "gradle",
     {{"gradle-test", "gradle test", "gradle test"}, {"gradle-build", "gradle build", "gradle build"}}},
    {{".sln", ".csproj"},
     "dotnet",
     nullptr,
     {{"dotnet-test", "dotnet test", "dotnet test"}, {"dotnet-build", "dotnet build", "dotnet build"}}},
    {{"composer.json"}, "php", "composer", {{"composer-install", "composer install", "composer install"}}},
    {{"Gemfile"}, "ruby", "bundler", {{"bundle-install", "bundle install", "bundle install"}}},
    {{"deno.json", "deno.jsonc"}, "deno", "deno", {{"deno-test", "deno test", "deno test"}}},
};

// Collects one folder's findings; projectDetect calls each public method once, in the order find,
// find, apply, result.
class Detection {
 public:
  explicit Detection(std::string folder) : folder_(std::move(folder)) {}

  // A missing or unreadable path is skipped, and so is a folder bearing a manifest's name. A found
  // name enters set_ spelled as in the table.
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
    // A listing failure is not an error; only the fixed-name finds remain.
    auto entries = platform::listFolder(folder_);
    if (!entries) return;
    for (const auto& entry : *entries) {
      const std::string& name = entry.name;
      std::string lower = asciiLower(name);
      // Compared lower-cased, so "App.SLN" counts and enters set_ as "app.sln", the form
      // hasManifestSuffix expects.
      if (!lower.ends_with(".sln") && !lower.ends_with(".csproj")) continue;
      std::string path = platform::joinPath(folder_, name);
      auto info = platform::pathInfo(path);
      if (info && info->isDirectory) continue;
      // An entry whose information cannot be read goes into set_ only, so it still triggers the
      // dotnet rule but is missing from the manifests list.
      if (info) addManifest(name, path, info->size);
      set_.insert(std::move(lower));
    }
  }

  // Node runs first, so its commands lead the list. "dir" is added only when no rule added any
  // command. git-status is always appended last.
  void applyRules() {
    if (has("package.json")) applyNodeRule();
    for (const ToolchainRule& rule : kToolchainRules) applyToolchainRule(rule);
    // Get-ChildItem is the PowerShell listing command, in line with the "powershell" shell that
    // addCommand sets.
    if (commands_.empty()) addCommand("dir", "dir", "Get-ChildItem -Force");
    addCommand("git-status", "git status", "git status --short");
  }

  // scripts_ is a std::map, so scripts are walked by name; types and managers keep their first-met
  // order.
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
    // The manager comes from the lock files alone; e.g. with pnpm-lock.yaml present the commands
    // read "pnpm test" and "pnpm run build", and test has no "run".
    std::string manager = detectNodePackageManager(set_);
    addType("node");
    addManager(manager);
    // An unreadable or malformed package.json leaves no scripts, so install is the only Node
    // command.
    scripts_ = readPackageScripts(platform::joinPath(folder_, "package.json"));
    if (scripts_.contains("test")) addCommand("test", "test", manager + " test");
    if (scripts_.contains("build")) addCommand("build", "build", manager + " run build");
    if (scripts_.contains("lint")) addCommand("lint", "lint", manager + " run lint");
    if (scripts_.contains("dev")) addCommand("dev", "dev", manager + " run dev");
    addCommand("install", "install", manager + " install");
  }

  // The set's transparent comparator looks the view up without building a string.
  bool has(std::string_view name) const { return set_.contains(name); }

  // A name starting with "." is a suffix tested against every member, e.g. ".csproj" matches
  // "app.csproj"; any other name needs an exact member.
  bool hasAny(const std::vector<std::string_view>& manifests) const {
    for (std::string_view name : manifests)
      if (name.starts_with('.') ? hasManifestSuffix(set_, name) : has(name)) return true;
    return false;
  }

  // Maven and Gradle both give type java, which addType keeps once, while both managers are
  // listed. The Python install command needs requirements.txt through onlyWith.
  void applyToolchainRule(const ToolchainRule& rule) {
    if (!hasAny(rule.manifests)) return;
    addType(rule.type);
    if (rule.manager) addManager(rule.manager);
    for (const CommandText& c : rule.commands)
      if (!c.onlyWith || has(c.onlyWith)) addCommand(c.id, c.label, c.command);
  }

  void addManifest(std::string name, std::string path, int64_t size) {
    manifests_.emplace_back(JsonMap{{"name", std::move(name)}, {"path", std::move(path)}, {"size", size}});
  }

  void addType(std::string_view type) {
    if (!containsString(types_, type)) types_.emplace_back(type);
  }

  void addManager(std::string_view manager) {
    if (!containsString(managers_, manager)) managers_.emplace_back(manager);
  }

  // A linear search by id: the first command with an id wins, and a later one with the same id is
  // dropped. Each command runs in PowerShell in the detected folder.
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
  // Table spellings plus lower-cased dotnet file names; read by has, hasAny and
  // detectNodePackageManager.
  ManifestSet set_;
  std::vector<std::string> types_;
  std::vector<std::string> managers_;
  // Name, path and size entries: fixed names in table order first, then dotnet files in listing
  // order.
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
