#include "tools/catalogue.h"

#include "core/front_door.h"
#include "core/handlers.h"

namespace havrel {
namespace {

using Schema = std::vector<std::pair<std::string, std::string>>;

Tool row(std::string name, std::string risk, std::string description, Schema schema) {
  // Anything above low risk needs consent in "ask"; every tool may run in "yolo".
  bool requiresApproval = risk != "low";
  return Tool{std::move(name), std::move(description), std::move(risk), requiresApproval, true, std::move(schema)};
}

std::vector<Tool> buildCatalogue() {
  const std::string path = "string";
  const std::string optNumber = "number?";
  const std::string optBool = "boolean?";
  const std::string ignore = "comma-separated names?";
  return {
      row("shell.run", "high", "Run a PowerShell or cmd command.",
          {{"command", "string"}, {"shell", "powershell|cmd"}, {"cwd", "string?"}, {"timeoutMs", optNumber}}),
      row("fs.list", "low", "List a directory.", {{"path", path}, {"directoriesOnly", optBool}}),
      row("fs.tree", "low", "Return a depth-limited project tree while skipping heavy generated folders.",
          {{"path", path}, {"maxDepth", optNumber}, {"maxEntries", optNumber}, {"directoriesOnly", optBool},
           {"ignore", ignore}}),
      row("fs.stat", "low", "Return metadata for a file or directory.", {{"path", path}}),
      row("fs.read", "low", "Read a UTF-8 text file, optionally by line range.",
          {{"path", path}, {"startLine", optNumber}, {"endLine", optNumber}, {"maxBytes", optNumber}}),
      row("fs.read_many", "low", "Read multiple UTF-8 text files or line ranges in one low-risk batch.",
          {{"files", "array<{path:string,startLine?:number,endLine?:number,maxBytes?:number}>"},
           {"maxFiles", optNumber},
           {"maxBytes", optNumber}}),
      row("fs.write", "high", "Write a UTF-8 text file.", {{"path", path}, {"content", "string"}}),
      row("fs.write_many", "high",
          "Create or overwrite multiple UTF-8 text files in one journaled transaction with hash preconditions and "
          "automatic rollback.",
          {{"files", "array<{path:string,content:string,expectedHash?:string,expectedMissing?:boolean}>"}}),
      row("fs.edit", "high", "Replace text in a UTF-8 text file.",
          {{"path", path}, {"search", "string"}, {"replace", "string"}}),
      row("fs.patch", "high", "Apply multiple exact text replacements to one UTF-8 text file atomically.",
          {{"path", path}, {"hunks", "array<{search:string,replace:string,all?:boolean}>"}}),
      row("fs.patch_many", "high",
          "Apply exact text replacement hunks across multiple UTF-8 files in one journaled transaction with hash "
          "preconditions and automatic rollback.",
          {{"files",
            "array<{path:string,expectedHash?:string,hunks:array<{search:string,replace:string,all?:boolean}>}>"}}),
      row("fs.delete", "high", "Delete a single file after saving a restorable backup. Directories are rejected.",
          {{"path", path}}),
      row("fs.move", "high",
          "Move or rename a single regular file after saving a restorable backup. Existing targets and directories "
          "are rejected.",
          {{"path", path}, {"targetPath", "string"}}),
      row("fs.undo", "high",
          "Undo a committed multi-file transaction safely by transactionId, or restore a legacy single-file backup "
          "by backupId.",
          {{"transactionId", "string?"}, {"backupId", "string?"}}),
      row("fs.diff", "low", "Preview changes for fs.write, fs.edit, or fs.patch without writing.",
          {{"path", path},
           {"content", "string?"},
           {"search", "string?"},
           {"replace", "string?"},
           {"hunks", "array?"},
           {"contextLines", optNumber}}),
      row("fs.diff_many", "low", "Preview exact text replacements across multiple files without writing.",
          {{"files", "array<{path:string,hunks:array?|content?:string|search?:string,replace?:string}>"},
           {"contextLines", optNumber}}),
      row("fs.mkdir", "medium", "Create a directory recursively.", {{"path", path}}),
      row("fs.search", "low", "Search file names or UTF-8 file contents in a directory.",
          {{"path", path},
           {"query", "string"},
           {"mode", "name|content?"},
           {"glob", "string?"},
           {"maxResults", optNumber},
           {"contextLines", optNumber},
           {"regex", optBool},
           {"caseSensitive", optBool},
           {"ignore", ignore},
           {"maxFileBytes", optNumber}}),
      row("fs.outline", "low",
          "Extract a lightweight code symbol outline from one file or a directory without parsing dependencies.",
          {{"path", path},
           {"maxFiles", optNumber},
           {"maxSymbols", optNumber},
           {"maxFileBytes", optNumber},
           {"extensions", "comma-separated extensions?"},
           {"ignore", ignore}}),
      row("project.detect", "low",
          "Detect project type, manifests, package managers, scripts, and useful coding commands for a folder.",
          {{"path", path}}),
      row("git.status", "low", "Read git branch and working tree status for a repository.", {{"path", path}}),
      row("git.diff", "low", "Read git diff or diff stat for a repository without modifying files.",
          {{"path", path}, {"staged", optBool}, {"stat", optBool}, {"maxBytes", optNumber}}),
      row("browser.open", "medium", "Open a URL in the default browser.", {{"url", "string"}}),
      row("browser.screenshot", "medium", "Capture the desktop as a browser-compatible screenshot fallback.", {}),
      row("desktop.screenshot", "medium", "Capture the primary desktop screen.", {}),
      row("desktop.ocr", "medium", "OCR placeholder returning screenshot path; plug Windows OCR here.", {}),
      row("input.mouse", "high", "Move or click the mouse using Windows APIs.",
          {{"x", optNumber}, {"y", optNumber}, {"action", "move|leftClick|rightClick"}}),
      row("input.keyboard", "high", "Send keystrokes using Windows Script Host.", {{"keys", "string"}}),
  };
}

std::map<std::string, bool> namesOf(std::initializer_list<const char*> names) {
  std::map<std::string, bool> set;
  for (const char* name : names) set[name] = true;
  return set;
}

}  // namespace

const std::vector<Tool>& tools() {
  static const std::vector<Tool> catalogue = buildCatalogue();
  return catalogue;
}

// Kept as its own list, as the catalogue's guard: a row counts as known only
// when its name is here too.
const std::map<std::string, bool>& localBridgeToolNames() {
  static const std::map<std::string, bool> names = namesOf({
      "shell.run",      "fs.list",      "fs.tree",       "fs.stat",        "fs.read",       "fs.read_many",
      "fs.write",       "fs.write_many", "fs.edit",      "fs.patch",       "fs.patch_many", "fs.delete",
      "fs.move",        "fs.undo",      "fs.diff",       "fs.diff_many",   "fs.mkdir",      "fs.search",
      "fs.outline",     "project.detect", "git.status",  "git.diff",       "browser.open",  "browser.screenshot",
      "desktop.screenshot", "desktop.ocr", "input.mouse", "input.keyboard",
  });
  return names;
}

const std::map<std::string, bool>& exposedLocalControlToolNames() {
  static const std::map<std::string, bool> names = namesOf(
      {"browser.open", "browser.screenshot", "desktop.screenshot", "desktop.ocr", "input.mouse", "input.keyboard"});
  return names;
}

std::optional<Tool> findTool(std::string_view name) {
  const auto& known = localBridgeToolNames();
  if (known.find(std::string(name)) == known.end()) return std::nullopt;
  for (const Tool& tool : tools())
    if (tool.Name == name) return tool;
  return std::nullopt;
}

std::vector<Tool> exposedTools() {
  std::vector<Tool> exposed;
  const auto& names = exposedLocalControlToolNames();
  for (const Tool& tool : tools())
    if (names.contains(tool.Name)) exposed.push_back(tool);
  return exposed;
}

Json toolJson(const Tool& tool) {
  JsonMap schema;
  for (const auto& [key, notation] : tool.Schema) schema[key] = notation;
  JsonRecord record;
  record.add("name", tool.Name)
      .add("description", tool.Description)
      .add("riskLevel", tool.RiskLevel)
      .add("requiresApproval", tool.RequiresApproval)
      .add("allowedInYolo", tool.AllowedInYolo)
      .add("schema", std::move(schema));
  return record;
}

void listTools(App&, const HttpRequest&, HttpResponse& res) {
  JsonArray list;
  for (const Tool& tool : exposedTools()) list.push_back(toolJson(tool));
  writeJSON(res, 200, JsonMap{{"tools", std::move(list)}});
}

}  // namespace havrel
