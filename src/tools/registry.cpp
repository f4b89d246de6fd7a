/*
 * Builds the fixed table of tool rows once and answers lookups on it. Each row pairs a name, risk,
 * description, argument schema and a ToolFunction that takes a ToolContext. Small template
 * adapters fit each tool's own signature to that form, passing the args, the context's files or
 * its data folder. toolRegistry builds the vector on first use. findTool and publishedTools hand
 * out pointers into it, which stay valid because the vector is never changed. toolJson renders a
 * row for publication, cutting range and default notes from the schema types.
 */
#include "tools/registry.h"

#include <map>

#include "machine/desktop_tools.h"
#include "machine/shell.h"
#include "project/git.h"
#include "project/project_detect.h"
#include "workspace/change/make_folder.h"
#include "workspace/change/multi_file_tools.h"
#include "workspace/change/single_file_edits.h"
#include "workspace/change/undo.h"
#include "workspace/read/diff_preview.h"
#include "workspace/read/outline.h"
#include "workspace/read/reading_tools.h"
#include "workspace/read/search.h"

namespace havrel {
namespace {

using Schema = std::vector<std::pair<std::string, std::string>>;

// Adapters from the context to what each tool function takes.
template <ToolResult (*f)(const JsonMap&)>
ToolResult argsOnly(ToolContext&, const JsonMap& args) {
  // The context is dropped and f gets only the arguments. f is a template argument, so each
  // instantiation is its own plain function that fits ToolFunction without capturing anything.
  return f(args);
}

// For tools that change files: f receives context.files along with the arguments.
template <ToolResult (*f)(FileTransactions&, const JsonMap&)>
ToolResult withFiles(ToolContext& context, const JsonMap& args) {
  return f(context.files, args);
}

// The arguments are ignored and f gets only context.dataDir.
template <ToolResult (*f)(const std::string&)>
ToolResult inDataFolder(ToolContext& context, const JsonMap&) {
  return f(context.dataDir);
}

// inputKeyboard needs both the data folder and the arguments, a pairing none of the adapters
// provides.
ToolResult keyboard(ToolContext& context, const JsonMap& args) { return inputKeyboard(context.dataDir, args); }

// All five job tools act on context.jobs; shell.jobs ignores its arguments.
ToolResult shellStart(ToolContext& context, const JsonMap& args) { return context.jobs.start(args); }
ToolResult shellRead(ToolContext& context, const JsonMap& args) { return context.jobs.read(args); }
ToolResult shellWrite(ToolContext& context, const JsonMap& args) { return context.jobs.write(args); }
ToolResult shellStop(ToolContext& context, const JsonMap& args) { return context.jobs.stop(args); }
ToolResult shellJobs(ToolContext& context, const JsonMap&) { return context.jobs.list(); }

// Named so the trailing bool in a row call reads as a flag. Only the browser, desktop and input
// rows pass it.
constexpr bool kPublished = true;

// Sets approvalExempt on a copy of the row; in this table only shell.stop goes through it.
Tool withoutApproval(Tool tool) {
  tool.approvalExempt = true;
  return tool;
}

// Fields are filled by position in Tool's declared order. published defaults to false, so a row is
// unpublished unless it passes kPublished.
Tool row(std::string name, Risk risk, std::string description, Schema schema, ToolFunction run,
         bool published = false) {
  return Tool{std::move(name), risk, std::move(description), std::move(schema), published, run};
}

// The schema strings are kept as written and not parsed here. publishedNotation later cuts each
// one at its first '[' or '=', so "number?[1..8]=3" is published as "number?". The order of rows
// here is the order toolRegistry and publishedTools keep.
std::vector<Tool> buildRegistry() {
  const std::string path = "string";
  const std::string optNumber = "number?";
  const std::string optBool = "boolean?";
  const std::string ignore = "comma-separated names?";
  using enum Risk;
  return {
      row("shell.run", High, "Run a PowerShell or cmd command.",
          {{"command", "string"}, {"shell", "powershell|cmd"}, {"cwd", "string?"}, {"timeoutMs", "number?=120000"}},
          argsOnly<shellRun>),
      row("shell.start", High, "Start a PowerShell or cmd command as a background job and return its jobId.",
          {{"command", "string"}, {"shell", "powershell|cmd"}, {"cwd", "string?"}}, shellStart),
      row("shell.read", Low, "Read a job's output from byte offsets, optionally waiting for more, and its state.",
          {{"jobId", "string"}, {"stdoutOffset", optNumber}, {"stderrOffset", optNumber}, {"waitMs", optNumber}},
          shellRead),
      row("shell.write", High, "Write text to a job's standard input, optionally closing it.",
          {{"jobId", "string"}, {"input", "string"}, {"close", optBool}}, shellWrite),
      withoutApproval(
          row("shell.stop", Medium, "Stop a job and every process it started.", {{"jobId", "string"}}, shellStop)),
      row("shell.jobs", Low, "List the running and recently finished jobs.", {}, shellJobs),
      row("fs.list", Low, "List a directory.", {{"path", path}, {"directoriesOnly", optBool}}, argsOnly<fsList>),
      row("fs.tree", Low, "Return a depth-limited project tree while skipping heavy generated folders.",
          {{"path", path},
           {"maxDepth", "number?[1..8]=3"},
           {"maxEntries", "number?[1..1000]=200"},
           {"directoriesOnly", optBool},
           {"ignore", ignore}},
          argsOnly<fsTree>),
      row("fs.stat", Low, "Return metadata for a file or directory.", {{"path", path}}, argsOnly<fsStat>),
      row("fs.read", Low, "Read a UTF-8 text file, optionally by line range.",
          {{"path", path},
           {"startLine", optNumber},
           {"endLine", optNumber},
           {"maxBytes", "number?[1024..1048576]=262144"}},
          argsOnly<fsRead>),
      row("fs.read_many", Low, "Read multiple UTF-8 text files or line ranges in one low-risk batch.",
          {{"files", "array<{path:string,startLine?:number,endLine?:number,maxBytes?:number}>"},
           {"maxFiles", "number?[1..24]=12"},
           {"maxBytes", "number?[16384..2097152]=524288"}},
          argsOnly<fsReadMany>),
      row("fs.write", High, "Write a UTF-8 text file.", {{"path", path}, {"content", "string"}}, withFiles<fsWrite>),
      row("fs.write_many", High,
          "Create or overwrite multiple UTF-8 text files in one journaled transaction with hash preconditions and "
          "automatic rollback.",
          {{"files", "array<{path:string,content:string,expectedHash?:string,expectedMissing?:boolean}>"}},
          withFiles<fsWriteMany>),
      row("fs.edit", High, "Replace text in a UTF-8 text file.",
          {{"path", path},
           {"search", "string"},
           {"replace", "string"},
           {"expectedReplacements", optNumber},
           {"whitespaceTolerant", optBool}},
          withFiles<fsEdit>),
      row("fs.patch", High, "Apply multiple exact text replacements to one UTF-8 text file atomically.",
          {{"path", path},
           {"hunks",
            "array<{search:string,replace:string,all?:boolean,expectedReplacements?:number,"
            "whitespaceTolerant?:boolean}>"}},
          withFiles<fsPatch>),
      row("fs.patch_many", High,
          "Apply exact text replacement hunks across multiple UTF-8 files in one journaled transaction with hash "
          "preconditions and automatic rollback.",
          {{"files",
            "array<{path:string,expectedHash?:string,hunks:array<{search:string,replace:string,all?:boolean,"
            "expectedReplacements?:number,whitespaceTolerant?:boolean}>}>"}},
          withFiles<fsPatchMany>),
      row("fs.delete", High, "Delete a single file after saving a restorable backup. Directories are rejected.",
          {{"path", path}}, withFiles<fsDelete>),
      row("fs.move", High,
          "Move or rename a single regular file after saving a restorable backup. Existing targets and directories "
          "are rejected.",
          {{"path", path}, {"targetPath", "string"}}, withFiles<fsMove>),
      row("fs.undo", High,
          "Undo a committed multi-file transaction safely by transactionId, or restore a legacy single-file backup "
          "by backupId.",
          {{"transactionId", "string?"}, {"backupId", "string?"}}, withFiles<fsUndo>),
      row("fs.diff", Low, "Preview changes for fs.write, fs.edit, or fs.patch without writing.",
          {{"path", path},
           {"content", "string?"},
           {"search", "string?"},
           {"replace", "string?"},
           {"expectedReplacements", optNumber},
           {"whitespaceTolerant", optBool},
           {"hunks", "array?"},
           {"contextLines", "number?[0..8]=3"}},
          argsOnly<fsDiff>),
      row("fs.diff_many", Low, "Preview exact text replacements across multiple files without writing.",
          {{"files", "array<{path:string,hunks:array?|content?:string|search?:string,replace?:string}>"},
           {"contextLines", "number?[0..8]=3"}},
          argsOnly<fsDiffMany>),
      row("fs.mkdir", Medium, "Create a directory recursively.", {{"path", path}}, argsOnly<fsMkdir>),
      row("fs.search", Low, "Search file names or UTF-8 file contents in a directory.",
          {{"path", path},
           {"query", "string"},
           {"mode", "name|content?"},
           {"glob", "string?"},
           {"maxResults", "number?[1..200]=80"},
           {"contextLines", "number?[0..8]=0"},
           {"regex", optBool},
           {"caseSensitive", optBool},
           {"ignore", ignore},
           {"maxFileBytes", "number?[1024..5242880]=1048576"}},
          argsOnly<fsSearch>),
      row("fs.outline", Low,
          "Extract a lightweight code symbol outline from one file or a directory without parsing dependencies.",
          {{"path", path},
           {"maxFiles", "number?[1..200]=40"},
           {"maxSymbols", "number?[1..1000]=300"},
           {"maxFileBytes", "number?[1024..2097152]=524288"},
           {"extensions", "comma-separated extensions?"},
           {"ignore", ignore}},
          argsOnly<fsOutline>),
      row("project.detect", Low,
          "Detect project type, manifests, package managers, scripts, and useful coding commands for a folder.",
          {{"path", path}}, argsOnly<projectDetect>),
      row("git.status", Low, "Read git branch and working tree status for a repository.", {{"path", path}},
          argsOnly<gitStatus>),
      row("git.diff", Low, "Read git diff or diff stat for a repository without modifying files.",
          {{"path", path}, {"staged", optBool}, {"stat", optBool}, {"maxBytes", "number?[1000..1000000]=120000"}},
          argsOnly<gitDiff>),
      row("browser.open", Medium, "Open a URL in the default browser.", {{"url", "string"}}, argsOnly<browserOpen>,
          kPublished),
      row("browser.screenshot", Medium, "Capture the desktop as a browser-compatible screenshot fallback.", {},
          inDataFolder<desktopScreenshot>, kPublished),
      row("desktop.screenshot", Medium, "Capture the primary desktop screen.", {}, inDataFolder<desktopScreenshot>,
          kPublished),
      row("desktop.ocr", Medium, "OCR placeholder returning screenshot path; plug Windows OCR here.", {},
          inDataFolder<desktopOcr>, kPublished),
      row("input.mouse", High, "Move or click the mouse using Windows APIs.",
          {{"x", optNumber}, {"y", optNumber}, {"action", "move|leftClick|rightClick"}}, argsOnly<inputMouse>,
          kPublished),
      row("input.keyboard", High, "Send keystrokes using Windows Script Host.", {{"keys", "string"}}, keyboard,
          kPublished),
  };
}

}  // namespace

// Low reaches the return after the switch, and so does any value outside the enum; both give
// "low".
std::string_view riskName(Risk risk) {
  switch (risk) {
    case Risk::Medium:
      return "medium";
    case Risk::High:
      return "high";
    case Risk::Low:
      break;
  }
  return "low";
}

// A function-local static: built on first call with thread-safe initialization and never changed
// afterward. Pointers taken from it stay valid for the life of the program.
const std::vector<Tool>& toolRegistry() {
  static const std::vector<Tool> registry = buildRegistry();
  return registry;
}

const Tool* findTool(std::string_view name) {
  // The index is built once, holding pointers into the static registry. emplace keeps the first
  // row if two rows shared a name, and std::less<> lets find take the string_view directly.
  static const std::map<std::string, const Tool*, std::less<>> byName = [] {
    std::map<std::string, const Tool*, std::less<>> index;
    for (const Tool& tool : toolRegistry()) index.emplace(tool.name, &tool);
    return index;
  }();
  auto it = byName.find(name);
  // The name must match exactly, including case. An unknown name gives nullptr, which
  // permissionDecision turns into deny.
  return it == byName.end() ? nullptr : it->second;
}

// Walks the registry in order, so published rows keep table order.
std::vector<const Tool*> publishedTools() {
  std::vector<const Tool*> published;
  for (const Tool& tool : toolRegistry())
    if (tool.published) published.push_back(&tool);
  return published;
}

// find_first_of gives npos when neither character occurs, and substr(0, npos) keeps the whole
// text. "number?=120000" becomes "number?", and "string" stays "string".
std::string_view publishedNotation(std::string_view notation) {
  return notation.substr(0, notation.find_first_of("[="));
}

// The schema goes into a JsonMap, so its keys follow that map's own order, not the row's. The
// record keeps its six fields in the order added. allowedInYolo is true for every row, as yolo
// mode allows every tool.
Json toolJson(const Tool& tool) {
  JsonMap schema;
  for (const auto& [key, notation] : tool.schema) schema[key] = std::string(publishedNotation(notation));
  JsonRecord record;
  record.add("name", tool.name)
      .add("description", tool.description)
      .add("riskLevel", std::string(riskName(tool.risk)))
      .add("requiresApproval", tool.requiresApproval())
      .add("allowedInYolo", true)
      .add("schema", std::move(schema));
  return record;
}

}  // namespace havrel
