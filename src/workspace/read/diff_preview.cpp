#include "workspace/read/diff_preview.h"

#include "core/args.h"
#include "workspace/change/file_entries.h"
#include "workspace/read/change_preview.h"
#include "workspace/read/line_diff.h"

namespace havrel {
namespace {

int contextLinesOf(const JsonMap& args) {
  return static_cast<int>(clamp(intValue(arg(args, "contextLines"), 3), 0, 8));
}

JsonMap previewResult(const FileChangePreview& preview, int context) {
  return JsonMap{{"path", Json(preview.path)},
                 {"changed", Json(preview.current != preview.next)},
                 {"diff", Json(buildLineDiff(preview.path, preview.current, preview.next, context))},
                 {"originalBytes", Json(preview.current.size())},
                 {"nextBytes", Json(preview.next.size())}};
}

}  // namespace

ToolResult fsDiff(const JsonMap& args) {
  auto preview = previewFileChange(args);
  if (!preview) return fail(preview.error());
  return previewResult(*preview, contextLinesOf(args));
}

ToolResult fsDiffMany(const JsonMap& args) {
  auto files = fileEntries(args, "fs.diff_many");
  if (!files) return fail(files.error());
  const int context = contextLinesOf(args);

  JsonArray results;
  std::string combined;
  bool anyChanged = false;
  for (size_t i = 0; i < (*files)->size(); ++i) {
    auto entry = fileEntryObject((**files)[i], i);
    if (!entry) return fail(entry.error());
    const JsonMap& file = *entry;
    auto preview = previewFileChange(file);
    if (!preview) return fail(wrapError("file " + std::to_string(i) + ": ", preview.error()));
    JsonMap result = previewResult(*preview, context);
    // Echo the change as asked, whichever form the preview used.
    const Json& hunks = arg(file, "hunks");
    if (hunks.isArray() && !hunks.asArray().empty()) result["hunks"] = hunks;
    if (hasKey(file, "content")) result["content"] = Json(stringValue(arg(file, "content")));
    if (std::string search = stringValue(arg(file, "search")); !search.empty()) {
      result["search"] = Json(std::move(search));
      result["replace"] = Json(stringValue(arg(file, "replace")));
    }
    anyChanged = anyChanged || result["changed"].asBool();
    if (i > 0) combined.append("\n\n");
    combined.append(result["diff"].asString());
    results.emplace_back(std::move(result));
  }
  return JsonMap{{"files", Json(std::move(results))},
                 {"total", Json((*files)->size())},
                 {"changed", Json(anyChanged)},
                 {"diff", Json(std::move(combined))},
                 {"contextLines", Json(context)}};
}

}  // namespace havrel
