#include "workspace/read/change_preview.h"

#include "core/args.h"
#include "core/user_path.h"
#include "platform/file_system.h"
#include "text/binary_bytes.h"
#include "text/plain_text.h"
#include "workspace/change/patch_hunks.h"
#include "workspace/change/search_replace.h"
#include "workspace/whole_file_read.h"

namespace havrel {
namespace {

// A line diff of binary bytes is noise, and as JSON text it would reach the
// page with U+FFFD in place of the bytes.
Error binaryFile(const std::string& path) { return makeError("binary file: " + path); }

// The would-be text of the change; the current text is already read.
Status workOutNext(const JsonMap& args, FileChangePreview& preview) {
  if (hasKey(args, "content")) {
    preview.next = stringValue(arg(args, "content"));
    return {};
  }
  const Json& hunks = arg(args, "hunks");
  if (hunks.isArray() && !hunks.asArray().empty()) {
    auto patched = applyPatchHunks(preview.current, hunks);
    if (!patched) return fail(patched.error());
    preview.next = std::move(patched->content);
    return {};
  }
  std::string search = stringValue(arg(args, "search"));
  if (search.empty()) return fail("content, hunks, or search/replace is required");
  // The same replacement fs.edit makes with these arguments, so the preview
  // shows what the edit would write.
  auto options = replacementOptions(Json(), arg(args, "expectedReplacements"), arg(args, "whitespaceTolerant"));
  if (!options) return fail(options.error());
  auto replaced = replaceSearchText(preview.current, search, stringValue(arg(args, "replace")), *options);
  if (!replaced) return fail(replaced.error());
  preview.next = std::move(replaced->content);
  return {};
}

}  // namespace

Result<FileChangePreview> previewFileChange(const JsonMap& args) {
  auto path = resolveUserPath(stringValue(arg(args, "path")));
  if (!path) return fail(path.error());
  FileChangePreview preview;
  preview.path = std::move(*path);
  const bool hasContent = hasKey(args, "content");
  auto bytes = readWholeUserFile(preview.path);
  if (bytes) {
    preview.current = std::move(*bytes);
  } else if (!(hasContent && platform::isNotFound(bytes.error()))) {
    return fail(bytes.error());
  }

  if (isBinaryContent(preview.current)) return fail(binaryFile(preview.path));
  if (auto next = workOutNext(args, preview); !next) return fail(next.error());
  if (isBinaryContent(preview.next)) return fail(binaryFile(preview.path));
  return preview;
}

}  // namespace havrel
