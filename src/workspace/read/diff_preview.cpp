#include "workspace/read/diff_preview.h"

#include <algorithm>
#include <string_view>

#include "core/args.h"
#include "workspace/change/file_entries.h"
#include "workspace/read/change_preview.h"
#include "workspace/read/line_diff.h"

namespace havrel {
namespace {

int contextLinesOf(const JsonMap& args) {
  return static_cast<int>(clamp(intValue(arg(args, "contextLines"), 3), 0, 8));
}

// The result of one file, its diff text at most maxDiffBytes long; "truncated"
// appears only when lines were left out.
JsonMap previewResult(const FileChangePreview& preview, int context, size_t maxDiffBytes) {
  BoundedLineDiff diff = buildBoundedLineDiff(preview.path, preview.current, preview.next, context, maxDiffBytes);
  JsonMap result{{"path", Json(preview.path)},
                 {"changed", Json(preview.current != preview.next)},
                 {"diff", Json(std::move(diff.text))},
                 {"originalBytes", Json(preview.current.size())},
                 {"nextBytes", Json(preview.next.size())}};
  if (diff.truncated) result["truncated"] = Json(true);
  return result;
}

}  // namespace

ToolResult fsDiff(const JsonMap& args) {
  auto preview = previewFileChange(args);
  if (!preview) return fail(preview.error());
  return previewResult(*preview, contextLinesOf(args), kDiffTextLimit);
}

ToolResult fsDiffMany(const JsonMap& args) {
  auto files = fileEntries(args, "fs.diff_many");
  if (!files) return fail(files.error());
  const int context = contextLinesOf(args);

  // One diff-text budget for the whole call: the files take it in order, the
  // separators of the joined text included, so the joined text stays within
  // it too; files past it get an empty, truncated diff.
  constexpr std::string_view kSeparator = "\n\n";
  JsonArray results;
  std::string combined;
  bool anyChanged = false;
  bool anyTruncated = false;
  for (size_t i = 0; i < (*files)->size(); ++i) {
    auto entry = fileEntryObject((**files)[i], i);
    if (!entry) return fail(entry.error());
    const JsonMap& file = *entry;
    auto preview = previewFileChange(file);
    if (!preview) return fail(wrapError("file " + std::to_string(i) + ": ", preview.error()));
    const size_t separator = i > 0 ? kSeparator.size() : 0;
    const size_t left = kDiffTextLimit - std::min(kDiffTextLimit, combined.size() + separator);
    JsonMap result = previewResult(*preview, context, left);
    // Echo the change as asked, whichever form the preview used.
    const Json& hunks = arg(file, "hunks");
    if (hunks.isArray() && !hunks.asArray().empty()) result["hunks"] = hunks;
    if (hasKey(file, "content")) result["content"] = Json(stringValue(arg(file, "content")));
    if (std::string search = stringValue(arg(file, "search")); !search.empty()) {
      result["search"] = Json(std::move(search));
      result["replace"] = Json(stringValue(arg(file, "replace")));
    }
    anyChanged = anyChanged || result["changed"].asBool();
    anyTruncated = anyTruncated || result.contains("truncated");
    const std::string& diff = result["diff"].asString();
    // Only a file left without room for one line has an empty diff; it adds
    // nothing to the joined text, not even a separator.
    if (!diff.empty()) {
      if (i > 0) combined.append(kSeparator);
      combined.append(diff);
    }
    results.emplace_back(std::move(result));
  }
  JsonMap answer{{"files", Json(std::move(results))},
                 {"total", Json((*files)->size())},
                 {"changed", Json(anyChanged)},
                 {"diff", Json(std::move(combined))},
                 {"contextLines", Json(context)}};
  if (anyTruncated) answer["truncated"] = Json(true);
  return answer;
}

}  // namespace havrel
