#include <set>

#include "core/args.h"
#include "workspace/change/commit_engine.h"
#include "workspace/change/file_entries.h"
#include "workspace/change/multi_file_tools.h"
#include "workspace/change/transaction_conflicts.h"
#include "workspace/change/transaction_files.h"

namespace havrel {

ToolResult fsWriteMany(App& app, const JsonMap& args) {
  auto files = fileEntries(args, "fs.write_many");
  if (!files) return fail(files.error());

  std::vector<PreparedFileOperation> prepared;
  std::set<std::string, std::less<>> seen;
  for (size_t i = 0; i < (*files)->size(); ++i) {
    auto entry = fileEntryObject((**files)[i], i);
    if (!entry) return fail(entry.error());
    auto path = fileEntryPath(*entry, i);
    if (!path) return fail(path.error());
    if (!seen.insert(*path).second) return fail(rejectedFileTransaction({duplicateTargetConflict(*path)}));

    auto current = readOptionalFile(*path);
    if (!current) return fail(current.error());
    if (auto conflict = filePreconditionConflict(*path, current->bytes, current->exists, *entry))
      return fail(rejectedFileTransaction({*conflict}));

    PreparedFileOperation p;
    p.content = stringValue(arg(*entry, "content"));
    FileTransactionOperation& op = p.operation;
    op.index = static_cast<int64_t>(i);
    op.path = *path;
    op.existedBefore = current->exists;
    op.beforeHash = current->exists ? hashFileBytes(current->bytes) : std::string();
    op.afterHash = hashFileBytes(p.content);
    op.beforeBytes = static_cast<int64_t>(current->bytes.size());
    op.afterBytes = static_cast<int64_t>(p.content.size());
    op.stagedFile = stagedFileName(op.index);
    op.backupFile = backupFileName(op.index);
    prepared.push_back(std::move(p));
  }
  return commitPreparedFileTransaction(app, prepared, "");
}

}  // namespace havrel
