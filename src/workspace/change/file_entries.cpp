#include "workspace/change/file_entries.h"

#include "core/args.h"
#include "core/user_path.h"

namespace havrel {

constexpr size_t kMaxFilesPerCall = 12;

Result<const JsonArray*> fileEntries(const JsonMap& args, std::string_view toolName) {
  const Json& files = arg(args, "files");
  if (!files.isArray() || files.asArray().empty()) return fail("files must be a non-empty array");
  if (files.asArray().size() > kMaxFilesPerCall)
    return fail(std::string(toolName) + " supports at most 12 files per call");
  return &files.asArray();
}

Result<JsonMap> fileEntryObject(const Json& entry, size_t i) {
  if (entry.isMap()) return entry.asMap();
  if (entry.isRecord()) {
    JsonMap copy;
    for (const auto& [key, value] : entry.asRecord().fields) copy[key] = value;
    return copy;
  }
  return fail("file " + std::to_string(i) + " must be an object");
}

Result<std::string> fileEntryPath(const JsonMap& entry, size_t i) {
  auto resolved = resolveUserPath(stringValue(arg(entry, "path")));
  if (!resolved) return fail(wrapError("file " + std::to_string(i) + ": ", resolved.error()));
  return resolved;
}

}  // namespace havrel
