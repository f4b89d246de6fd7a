/*
 * Reads the "files" argument of the multi-file tools and builds the prepared write for one entry.
 * fileEntries checks the array's shape; forEachFileEntry turns each entry into an object with a
 * resolved path and refuses repeated paths before the visitor sees them; preparedWrite fills the
 * operation record that the commit engine checks later.
 */
#include "workspace/change/file_entries.h"

#include <set>

#include "core/args.h"
#include "core/user_path.h"
#include "workspace/change/transaction_conflicts.h"
#include "workspace/change/transaction_files.h"

namespace havrel {

// The too-many message spells out 12, so the constant and that text must change together.
constexpr size_t kMaxFilesPerCall = 12;

namespace {

Result<std::string> entryPath(const JsonMap& entry, size_t i) {
  auto resolved = resolveUserPath(stringValue(arg(entry, "path")));
  if (!resolved) return fail(wrapError("file " + std::to_string(i) + ": ", resolved.error()));
  return resolved;
}

}  // namespace

Result<JsonMap> fileEntryObject(const Json& entry, size_t i) {
  if (entry.isMap()) return entry.asMap();
  if (entry.isRecord()) {
    JsonMap copy;
    // Fields are copied in order, so a repeated key keeps its last value.
    for (const auto& [key, value] : entry.asRecord().fields) copy[key] = value;
    return copy;
  }
  return fail("file " + std::to_string(i) + " must be an object");
}

Result<const JsonArray*> fileEntries(const JsonMap& args, std::string_view toolName) {
  const Json& files = arg(args, "files");
  if (!files.isArray() || files.asArray().empty()) return fail("files must be a non-empty array");
  if (files.asArray().size() > kMaxFilesPerCall)
    return fail(std::string(toolName) + " supports at most 12 files per call");
  return &files.asArray();
}

Status forEachFileEntry(const JsonArray& files, const FileEntryVisit& visit) {
  // The set holds resolved paths, so two spellings that resolve to the same file count as a
  // duplicate.
  std::set<std::string, std::less<>> seen;
  for (size_t i = 0; i < files.size(); ++i) {
    auto entry = fileEntryObject(files[i], i);
    if (!entry) return fail(entry.error());
    auto path = entryPath(*entry, i);
    if (!path) return fail(path.error());
    if (!seen.insert(*path).second) return fail(rejectedFileTransaction({duplicateTargetConflict(*path)}));
    if (auto visited = visit(i, *entry, *path); !visited) return visited;
  }
  return {};
}

PreparedFileOperation preparedWrite(size_t i, const std::string& path, const std::string* before, std::string content) {
  PreparedFileOperation p;
  FileTransactionOperation& op = p.operation;
  op.index = static_cast<int64_t>(i);
  op.path = path;
  op.existedBefore = before != nullptr;
  // A null before means the file is absent: empty beforeHash and zero beforeBytes. The copy names
  // come from the index, so entries never share a staged or backup file.
  op.beforeHash = before ? hashFileBytes(*before) : std::string();
  op.afterHash = hashFileBytes(content);
  op.beforeBytes = before ? static_cast<int64_t>(before->size()) : 0;
  op.afterBytes = static_cast<int64_t>(content.size());
  op.stagedFile = stagedFileName(op.index);
  op.backupFile = backupFileName(op.index);
  p.content = std::move(content);
  return p;
}

}  // namespace havrel
