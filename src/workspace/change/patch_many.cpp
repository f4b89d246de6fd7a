/*
 * Prepares a patch for each file entry of one call, then commits them together as one file
 * transaction. For each entry, the target must not be a folder; it is read whole, checked against
 * the caller's preconditions, then run through applyPatchHunks. Any refusal becomes the call's
 * error. The prepared list reaches commitPreparedFileTransaction only when the walk over all
 * entries succeeded.
 */
#include "core/args.h"
#include "platform/file_system.h"
#include "workspace/change/commit_engine.h"
#include "workspace/change/file_entries.h"
#include "workspace/change/multi_file_tools.h"
#include "workspace/change/patch_hunks.h"
#include "workspace/change/transaction_conflicts.h"
#include "workspace/whole_file_read.h"

namespace havrel {

ToolResult fsPatchMany(FileTransactions& files, const JsonMap& args) {
  auto entries = fileEntries(args, "fs.patch_many");
  if (!entries) return fail(entries.error());

  std::vector<PreparedFileOperation> prepared;
  // i is the entry's position. It appears in messages and becomes the prepared operation's index,
  // which names its staged and backup copies.
  auto walked = forEachFileEntry(**entries, [&](size_t i, const JsonMap& entry, const std::string& path) -> Status {
    const Json& hunks = arg(entry, "hunks");
    if (!hunks.isArray() || hunks.asArray().empty())
      return fail("file " + std::to_string(i) + " hunks must be a non-empty array");
    auto status = platform::fileStatus(path);
    if (!status) return fail(wrapError(path + ": ", status.error()));
    if (status->kind == platform::FileKind::Folder) return fail(path + " is a directory");
    auto before = readWholeUserFile(path);
    if (!before) return fail(wrapError(path + ": ", before.error()));

    // The check runs on the bytes just read, with exists set to true. So an entry that expects the
    // file to be missing, or carries a stale hash, is refused before any hunk runs.
    if (auto conflict = filePreconditionConflict(path, *before, true, entry))
      return fail(rejectedFileTransaction({*conflict}));
    auto patched = applyPatchHunks(*before, hunks);
    if (!patched) {
      // A hunk failure is reported as an anchor_conflict record, in the same refusal shape as a
      // hash conflict. The hunk error text already names the failing hunk.
      JsonMap conflict{{"code", "anchor_conflict"}, {"path", path}, {"message", path + ": " + patched.error().text()}};
      // The nearest region of a missed search text rides along in the conflict.
      if (const Json* details = patched.error().details.get(); details && details->isMap())
        for (const auto& [key, value] : details->asMap()) conflict.emplace(key, value);
      return fail(rejectedFileTransaction({conflict}));
    }

    // The prepared write gets the bytes as read. The hunk count and the applied report ride on the
    // operation, so operationRecord can write them to the journal and fileTransactionResult can
    // return them.
    PreparedFileOperation p = preparedWrite(i, path, &*before, std::move(patched->content));
    p.operation.hunks = static_cast<int64_t>(hunks.asArray().size());
    p.operation.applied = std::move(patched->applied);
    prepared.push_back(std::move(p));
    return {};
  });
  if (!walked) return fail(walked.error());
  return commitPreparedFileTransaction(files, prepared, "");
}

}  // namespace havrel
