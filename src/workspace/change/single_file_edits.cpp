/*
 * Implements the one-file tools: write, edit, patch, delete and move. Each resolves its path
 * argument, validates its inputs, takes a backup through FileTransactions before changing anything
 * on disk, and returns the backupId in its result map. Edit and patch read the file once and back
 * up from those same bytes through backUpAndWrite, so the backup matches the text the change was
 * computed from. Write, delete and move hand only the path to createFileBackup.
 */
#include "workspace/change/single_file_edits.h"

#include "core/args.h"
#include "core/user_path.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "workspace/change/backup.h"
#include "workspace/change/patch_hunks.h"
#include "workspace/change/search_replace.h"
#include "workspace/change/written_content.h"
#include "workspace/whole_file_read.h"
#include "workspace/whole_file_write.h"

namespace havrel {
namespace {

// Folders for a new target are made with shared access, unlike transaction folders, which are made
// owner-only.
Status makeParentFolders(const std::string& path) {
  return platform::makeFolders(platform::parentFolder(path), platform::Access::Shared);
}

// Backs up the target from the bytes just read, then writes the new content
// over it. The record is on disk before the target changes.
Result<std::string> backUpAndWrite(FileTransactions& files, const std::string& path, std::string_view current,
                                   std::string_view content) {
  // A failed backup stops before anything is written; a failed write returns its error in place of
  // the backup id.
  auto backupId = createFileBackupOfContent(files, path, current);
  if (!backupId) return backupId;
  if (auto written = writeWholeUserFile(path, content); !written) return fail(written.error());
  return backupId;
}

}  // namespace

ToolResult fsWrite(FileTransactions& files, const JsonMap& args) {
  auto path = resolveUserPath(stringValue(arg(args, "path")));
  if (!path) return fail(path.error());
  const Json& given = arg(args, "content");
  // A missing or unwritable content is refused before any backup or folder is made.
  if (!isWritableContent(given)) return fail("content is required");
  std::string content = stringValue(given);
  // The backup comes before parent folders are made and before the write, so each later step has a
  // record to restore from.
  auto backupId = createFileBackup(files, *path);
  if (!backupId) return fail(backupId.error());
  if (auto made = makeParentFolders(*path); !made) return fail(made.error());
  if (auto written = writeWholeUserFile(*path, content); !written) return fail(written.error());
  return JsonMap{{"path", Json(*path)}, {"bytes", Json(content.size())}, {"backupId", Json(*backupId)}};
}

ToolResult fsEdit(FileTransactions& files, const JsonMap& args) {
  auto path = resolveUserPath(stringValue(arg(args, "path")));
  if (!path) return fail(path.error());
  std::string search = stringValue(arg(args, "search"));
  if (search.empty()) return fail("search is required");
  // fs.edit passes a null "all". So it replaces every match only when expectedReplacements is
  // given, and otherwise only the first.
  auto options = replacementOptions(Json(), arg(args, "expectedReplacements"), arg(args, "whitespaceTolerant"));
  if (!options) return fail(options.error());
  auto content = readWholeUserFile(*path);
  if (!content) return fail(content.error());
  // The replacement is computed on the bytes read just above, and those same bytes are handed to
  // backUpAndWrite as the backup content.
  auto next = replaceSearchText(*content, search, stringValue(arg(args, "replace")), *options);
  if (!next) return fail(next.error());
  auto backupId = backUpAndWrite(files, *path, *content, next->content);
  if (!backupId) return fail(backupId.error());
  return JsonMap{{"path", Json(*path)},
                 {"replacements", Json(next->replacements)},
                 {"matches", Json(next->matches)},
                 {"backupId", Json(*backupId)}};
}

ToolResult fsPatch(FileTransactions& files, const JsonMap& args) {
  auto path = resolveUserPath(stringValue(arg(args, "path")));
  if (!path) return fail(path.error());
  const Json& hunks = arg(args, "hunks");
  // The hunks value reaches applyPatchHunks exactly as received, so its shape is checked here
  // first.
  if (!hunks.isArray() || hunks.asArray().empty()) return fail("hunks must be a non-empty array");
  auto content = readWholeUserFile(*path);
  if (!content) return fail(content.error());
  auto patched = applyPatchHunks(*content, hunks);
  // The error keeps its "hunk N" prefix and any nearest-region details; fs.patch_many wraps the
  // same error in a conflict record instead.
  if (!patched) return fail(patched.error());
  auto backupId = backUpAndWrite(files, *path, *content, patched->content);
  if (!backupId) return fail(backupId.error());
  return JsonMap{{"path", Json(*path)},
                 {"hunks", Json(hunks.asArray().size())},
                 {"applied", Json(std::move(patched->applied))},
                 {"bytes", Json(patched->content.size())},
                 {"backupId", Json(*backupId)}};
}

ToolResult fsDelete(FileTransactions& files, const JsonMap& args) {
  auto path = resolveUserPath(stringValue(arg(args, "path")));
  if (!path) return fail(path.error());
  // The status check rejects folders and other non-regular kinds before a backup is taken or
  // anything is removed.
  auto status = platform::fileStatus(*path);
  if (!status) return fail(status.error());
  if (status->kind == platform::FileKind::Folder)
    return fail("fs.delete only deletes files; directories are not supported");
  if (status->kind != platform::FileKind::Regular) return fail("fs.delete only deletes regular files");
  auto backupId = createFileBackup(files, *path);
  if (!backupId) return fail(backupId.error());
  if (auto removed = platform::removeFile(*path); !removed) return fail(removed.error());
  // bytes is the size read from the status before removal.
  return JsonMap{
      {"path", Json(*path)}, {"deleted", Json(true)}, {"bytes", Json(status->size)}, {"backupId", Json(*backupId)}};
}

ToolResult fsMove(FileTransactions& files, const JsonMap& args) {
  auto path = resolveUserPath(stringValue(arg(args, "path")));
  if (!path) return fail(path.error());
  auto targetPath = resolveUserPath(stringValue(arg(args, "targetPath")));
  if (!targetPath) return fail(targetPath.error());
  // The resolved paths are compared as text, before any status check, so a rename onto itself is
  // refused.
  if (*path == *targetPath) return fail("targetPath must be different from path");
  auto source = platform::fileStatus(*path);
  if (!source) return fail(source.error());
  if (source->kind == platform::FileKind::Folder)
    return fail("fs.move only moves files; directories are not supported");
  if (source->kind != platform::FileKind::Regular) return fail("fs.move only moves regular files");
  // The target must be absent. A successful status means it exists, and any error other than
  // not-found is passed on rather than taken as absence.
  auto target = platform::fileStatus(*targetPath);
  if (target) return fail("targetPath already exists");
  if (!platform::isNotFound(target.error())) return fail(target.error());
  // The backup records both the source and the target path, and it is taken before folders are
  // made or the rename runs.
  auto backupId = createFileBackup(files, *path, *targetPath);
  if (!backupId) return fail(backupId.error());
  if (auto made = makeParentFolders(*targetPath); !made) return fail(made.error());
  // Never replaces a target that appeared since the check above.
  if (auto moved = platform::renameWithoutReplacing(*path, *targetPath); !moved) return fail(moved.error());
  return JsonMap{{"path", Json(*path)},
                 {"targetPath", Json(*targetPath)},
                 {"moved", Json(true)},
                 {"bytes", Json(source->size)},
                 {"backupId", Json(*backupId)}};
}

}  // namespace havrel
