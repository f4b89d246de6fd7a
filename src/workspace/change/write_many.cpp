/*
 * Writes several files as one transaction. Each entry needs writable content and must pass its
 * precondition against the file's present bytes; it then becomes a prepared write. The set is
 * committed only when every entry passes.
 */
#include "core/args.h"
#include "workspace/change/commit_engine.h"
#include "workspace/change/file_entries.h"
#include "workspace/change/multi_file_tools.h"
#include "workspace/change/transaction_conflicts.h"
#include "workspace/change/transaction_files.h"
#include "workspace/change/written_content.h"

namespace havrel {

ToolResult fsWriteMany(FileTransactions& files, const JsonMap& args) {
  auto entries = fileEntries(args, "fs.write_many");
  if (!entries) return fail(entries.error());

  std::vector<PreparedFileOperation> prepared;
  // The first failing entry stops the walk before any commit, so no file is touched.
  auto walked = forEachFileEntry(**entries, [&](size_t i, const JsonMap& entry, const std::string& path) -> Status {
    const Json& given = arg(entry, "content");
    if (!isWritableContent(given)) return fail("file " + std::to_string(i) + ": content is required");
    auto current = readOptionalFile(path);
    if (!current) return fail(current.error());
    if (auto conflict = filePreconditionConflict(path, current->bytes, current->exists, entry))
      return fail(rejectedFileTransaction({*conflict}));
    // A missing file passes no current bytes, which tells it apart from an existing empty file.
    prepared.push_back(
        preparedWrite(i, path, current->exists ? &current->bytes : nullptr, stringValue(given)));
    return {};
  });
  if (!walked) return fail(walked.error());
  return commitPreparedFileTransaction(files, prepared, "");
}

}  // namespace havrel
