#include <set>

#include "core/args.h"
#include "platform/file_ops.h"
#include "platform/files.h"
#include "workspace/change/commit_engine.h"
#include "workspace/change/file_entries.h"
#include "workspace/change/multi_file_tools.h"
#include "workspace/change/patch_hunks.h"
#include "workspace/change/transaction_conflicts.h"
#include "workspace/change/transaction_files.h"

namespace havrel {

ToolResult fsPatchMany(App& app, const JsonMap& args) {
  auto files = fileEntries(args, "fs.patch_many");
  if (!files) return fail(files.error());

  std::vector<PreparedFileOperation> prepared;
  std::set<std::string, std::less<>> seen;
  for (size_t i = 0; i < (*files)->size(); ++i) {
    auto entry = fileEntryObject((**files)[i], i);
    if (!entry) return fail(entry.error());
    auto path = fileEntryPath(*entry, i);
    if (!path) return fail(path.error());
    if (!seen.insert(*path).second) return fail(rejectedFileTransaction({duplicateTargetConflict(*path)}));

    const Json& hunks = arg(*entry, "hunks");
    if (!hunks.isArray() || hunks.asArray().empty())
      return fail("file " + std::to_string(i) + " hunks must be a non-empty array");
    auto status = platform::fileStatus(*path);
    if (!status) return fail(wrapError(*path + ": ", status.error()));
    if (status->kind == platform::FileKind::Folder) return fail(*path + " is a directory");
    auto before = platform::readWholeFile(*path);
    if (!before) return fail(wrapError(*path + ": ", before.error()));

    if (auto conflict = filePreconditionConflict(*path, *before, true, *entry))
      return fail(rejectedFileTransaction({*conflict}));
    auto patched = applyPatchHunks(*before, hunks);
    if (!patched) {
      return fail(rejectedFileTransaction({JsonMap{{"code", "anchor_conflict"},
                                                   {"path", *path},
                                                   {"message", *path + ": " + patched.error().text()}}}));
    }

    PreparedFileOperation p;
    FileTransactionOperation& op = p.operation;
    op.index = static_cast<int64_t>(i);
    op.path = *path;
    op.existedBefore = true;
    op.beforeHash = hashFileBytes(*before);
    op.afterHash = hashFileBytes(patched->content);
    op.beforeBytes = static_cast<int64_t>(before->size());
    op.afterBytes = static_cast<int64_t>(patched->content.size());
    op.stagedFile = stagedFileName(op.index);
    op.backupFile = backupFileName(op.index);
    op.hunks = static_cast<int64_t>(hunks.asArray().size());
    op.applied = std::move(patched->applied);
    p.content = std::move(patched->content);
    prepared.push_back(std::move(p));
  }
  return commitPreparedFileTransaction(app, prepared, "");
}

}  // namespace havrel
