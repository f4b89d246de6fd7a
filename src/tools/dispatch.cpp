// runTool: the one table from a tool name to the function that does the work.
#include <map>

#include "machine/desktop_tools.h"
#include "machine/shell.h"
#include "project/git.h"
#include "project/project_detect.h"
#include "tools/direct_calls.h"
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

using Entry = ToolResult (*)(App&, const JsonMap&);

ToolResult desktopOcr(App& app, const JsonMap&) {
  auto shot = desktopScreenshot(app.dataDir);
  if (!shot) return shot;
  (*shot)["text"] = "";
  (*shot)["note"] = "OCR adapter placeholder. Add Windows OCR in a later iteration.";
  return shot;
}

// The table is a function-local static, built once on first use. std::less<> lets find take a name
// without building a new key. Every lambda captures nothing, so it converts to the plain Entry
// pointer. Only the entries that need the app (file changes, the data folder) pass it on.
// browser.screenshot and desktop.screenshot run the same capture in app.dataDir.
const std::map<std::string, Entry, std::less<>>& dispatchTable() {
  static const std::map<std::string, Entry, std::less<>> table = {
      {"shell.run", [](App&, const JsonMap& a) { return shellRun(a); }},
      {"fs.list", [](App&, const JsonMap& a) { return fsList(a); }},
      {"fs.tree", [](App&, const JsonMap& a) { return fsTree(a); }},
      {"fs.stat", [](App&, const JsonMap& a) { return fsStat(a); }},
      {"fs.read", [](App&, const JsonMap& a) { return fsRead(a); }},
      {"fs.read_many", [](App&, const JsonMap& a) { return fsReadMany(a); }},
      {"fs.mkdir", [](App&, const JsonMap& a) { return fsMkdir(a); }},
      {"fs.search", [](App&, const JsonMap& a) { return fsSearch(a); }},
      {"fs.outline", [](App&, const JsonMap& a) { return fsOutline(a); }},
      {"fs.diff", [](App&, const JsonMap& a) { return fsDiff(a); }},
      {"fs.diff_many", [](App&, const JsonMap& a) { return fsDiffMany(a); }},
      {"fs.write", [](App& app, const JsonMap& a) { return fsWrite(app, a); }},
      {"fs.edit", [](App& app, const JsonMap& a) { return fsEdit(app, a); }},
      {"fs.patch", [](App& app, const JsonMap& a) { return fsPatch(app, a); }},
      {"fs.delete", [](App& app, const JsonMap& a) { return fsDelete(app, a); }},
      {"fs.move", [](App& app, const JsonMap& a) { return fsMove(app, a); }},
      {"fs.write_many", [](App& app, const JsonMap& a) { return fsWriteMany(app, a); }},
      {"fs.patch_many", [](App& app, const JsonMap& a) { return fsPatchMany(app, a); }},
      {"fs.undo", [](App& app, const JsonMap& a) { return fsUndo(app, a); }},
      {"project.detect", [](App&, const JsonMap& a) { return projectDetect(a); }},
      {"git.status", [](App&, const JsonMap& a) { return gitStatus(a); }},
      {"git.diff", [](App&, const JsonMap& a) { return gitDiff(a); }},
      {"browser.open", [](App&, const JsonMap& a) { return browserOpen(a); }},
      {"input.mouse", [](App&, const JsonMap& a) { return inputMouse(a); }},
      {"browser.screenshot", [](App& app, const JsonMap&) { return desktopScreenshot(app.dataDir); }},
      {"desktop.screenshot", [](App& app, const JsonMap&) { return desktopScreenshot(app.dataDir); }},
      {"input.keyboard", [](App& app, const JsonMap& a) { return inputKeyboard(app.dataDir, a); }},
      {"desktop.ocr", desktopOcr},
  };
  return table;
}

}  // namespace

// The name must match exactly, including case. An absent name returns a failure with the name in
// its text rather than throwing, and executeTool answers that as an error.
ToolResult runTool(App& app, const std::string& name, const JsonMap& args) {
  const auto& table = dispatchTable();
  auto it = table.find(name);
  if (it == table.end()) return fail("Tool not implemented: " + name);
  return it->second(app, args);
}

}  // namespace havrel
