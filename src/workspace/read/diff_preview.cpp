#include "workspace/read/diff_preview.h"

#include "core/args.h"
#include "workspace/read/change_preview.h"
#include "workspace/read/line_diff.h"

namespace havrel {
namespace {

constexpr size_t kMaxDiffFiles = 12;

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

JsonMap asMap(const Json& object) {
  if (object.isMap()) return object.asMap();
  JsonMap map;
  for (const auto& [key, value] : object.asRecord().fields) map.insert_or_assign(key, value);
  return map;
}

}  // namespace

ToolResult fsDiff(const JsonMap& args) {
  auto preview = previewFileChange(args);
  if (!preview) return fail(preview.error());
  return previewResult(*preview, contextLinesOf(args));
}

ToolResult fsDiffMany(const JsonMap& args) {
  const Json& files = arg(args, "files");
  if (!files.isArray() || files.asArray().empty()) return fail("files must be a non-empty array");
  if (files.asArray().size() > kMaxDiffFiles) return fail("fs.diff_many supports at most 12 files per call");
  const int context = contextLinesOf(args);

  JsonArray results;
  std::string combined;
  bool anyChanged = false;
  for (size_t i = 0; i < files.asArray().size(); ++i) {
    const Json& element = files.asArray()[i];
    if (!element.isObject()) return fail("file " + std::to_string(i) + " must be an object");
    JsonMap file = asMap(element);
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
                 {"total", Json(files.asArray().size())},
                 {"changed", Json(anyChanged)},
                 {"diff", Json(std::move(combined))},
                 {"contextLines", Json(context)}};
}

}  // namespace havrel
