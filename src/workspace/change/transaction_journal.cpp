/*
 * Converts transaction journals between their structs and JSON, and derives the result map and the
 * on-disk names from them. journalRecord is the write side and parseFileTransactionJournal the
 * read side. Optional operation fields are written only when set and read back leniently, so
 * recovery still gets a journal when members are missing or odd. State travels as text through one
 * shared table. writeFileTransactionJournal stores the record as journal.json in an owner-only
 * folder through the durable replace.
 */
#include "workspace/change/transaction_journal.h"

#include <cstdio>
#include <utility>

#include "core/json_fields.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "workspace/change/transaction_files.h"

namespace havrel {
namespace {

// Turns a path list into a JSON array for the commit and rollback maps.
JsonArray textArray(const std::vector<std::string>& texts) {
  JsonArray out;
  out.reserve(texts.size());
  for (const auto& t : texts) out.emplace_back(t);
  return out;
}

// Journals are read leniently (core/json_fields.h): whatever a member holds,
// recovery gets a journal to act on.
constexpr FieldRule kJournalRule = FieldRule::Lenient;

// The keys mirror operationRecord: "delete" is the stored name of deleteTarget, and the same
// lenient rule applies to every text and bool field.
FileTransactionOperation parseOperation(const Json& value) {
  FileTransactionOperation op;
  op.index = intField(value, "index");
  readTextFields(value,
                 {{"path", &op.path},
                  {"beforeHash", &op.beforeHash},
                  {"afterHash", &op.afterHash},
                  {"stagedFile", &op.stagedFile},
                  {"backupFile", &op.backupFile}},
                 kJournalRule);
  readBoolField(value, "existedBefore", kJournalRule, op.existedBefore);
  readBoolField(value, "delete", kJournalRule, op.deleteTarget);
  op.beforeBytes = intField(value, "beforeBytes");
  op.afterBytes = intField(value, "afterBytes");
  op.hunks = intField(value, "hunks");
  op.applied = arrayField(value, "applied");
  return op;
}

// %04lld pads to at least four digits, so index 7 gives "0007.after" and 12345 gives
// "12345.after". Even a 20-character value plus ".before" fits in the 32-byte buffer.
std::string numbered(const char* format, int64_t index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, static_cast<long long>(index));
  return buf;
}

}  // namespace

namespace {

// One table serves both directions, so a state needs a row here to be written as text or read
// back. Unknown has no row.
constexpr std::pair<TransactionState, std::string_view> kStateTexts[] = {
    {TransactionState::Prepared, "prepared"},      {TransactionState::Committing, "committing"},
    {TransactionState::Committed, "committed"},    {TransactionState::RollingBack, "rolling_back"},
    {TransactionState::RolledBack, "rolled_back"}, {TransactionState::RecoveryRequired, "recovery_required"},
    {TransactionState::Rejected, "rejected"},
};

}  // namespace

std::string_view transactionStateText(TransactionState state) {
  for (const auto& [known, text] : kStateTexts)
    if (known == state) return text;
  // Unknown, or any value without a row, maps to empty text.
  return {};
}

TransactionState transactionStateFromText(std::string_view text) {
  for (const auto& [known, name] : kStateTexts)
    if (name == text) return known;
  // Any text not in the table, including empty text, gives Unknown.
  return TransactionState::Unknown;
}

std::string transactionFolder(const std::string& dataDir, const std::string& id) {
  return platform::joinPath(platform::joinPath(dataDir, "transactions"), id);
}

std::string transactionBackupPath(const std::string& folder, const FileTransactionOperation& operation) {
  // backupFile is joined under "backups/" as stored, so the path follows whatever name the
  // operation carries.
  return platform::joinPath(folder, "backups/" + operation.backupFile);
}

std::string stagedFileName(int64_t index) { return numbered("%04lld.after", index); }
std::string backupFileName(int64_t index) { return numbered("%04lld.before", index); }

namespace {

// Keys are written in this order. stagedFile, delete, hunks and applied are left out when empty,
// false or zero, while backupFile is always written.
Json operationRecord(const FileTransactionOperation& op) {
  JsonRecord r;
  r.add("index", op.index);
  r.add("path", op.path);
  r.add("existedBefore", op.existedBefore);
  r.add("beforeHash", op.beforeHash);
  r.add("afterHash", op.afterHash);
  r.add("beforeBytes", op.beforeBytes);
  r.add("afterBytes", op.afterBytes);
  if (!op.stagedFile.empty()) r.add("stagedFile", op.stagedFile);
  r.add("backupFile", op.backupFile);
  if (op.deleteTarget) r.add("delete", true);
  if (op.hunks != 0) r.add("hunks", op.hunks);
  if (!op.applied.empty()) r.add("applied", op.applied);
  return r;
}

Json commitMap(const FileTransactionCommit& c) {
  return JsonMap{{"startedAt", c.startedAt},
                 {"finishedAt", c.finishedAt},
                 {"failedPath", c.failedPath},
                 {"appliedPaths", textArray(c.appliedPaths)}};
}

Json rollbackMap(const FileTransactionRollback& r) {
  return JsonMap{{"startedAt", r.startedAt},
                 {"finishedAt", r.finishedAt},
                 {"restoredPaths", textArray(r.restoredPaths)},
                 {"failedPaths", textArray(r.failedPaths)}};
}

JsonArray operationRecords(const FileTransactionJournal& journal) {
  JsonArray ops;
  ops.reserve(journal.operations.size());
  for (const auto& op : journal.operations) ops.push_back(operationRecord(op));
  return ops;
}

}  // namespace

// undoOf is left out when empty; every other key is always present, even with empty values.
Json journalRecord(const FileTransactionJournal& journal) {
  JsonRecord r;
  r.add("id", journal.id);
  r.add("state", transactionStateText(journal.state));
  r.add("createdAt", journal.createdAt);
  r.add("updatedAt", journal.updatedAt);
  if (!journal.undoOf.empty()) r.add("undoOf", journal.undoOf);
  r.add("operations", operationRecords(journal));
  r.add("commit", commitMap(journal.commit));
  r.add("rollback", rollbackMap(journal.rollback));
  r.add("conflicts", journal.conflicts);
  r.add("evidence", journal.evidence);
  return r;
}

// The reverse of journalRecord. A state text outside the table becomes Unknown rather than failing
// the parse.
Result<FileTransactionJournal> parseFileTransactionJournal(std::string_view text) {
  auto parsed = parseJson(text);
  if (!parsed) return fail(parsed.error());
  const Json& j = *parsed;
  // Only text that is not JSON, or whose top level is not an object, fails the parse.
  if (!j.isObject()) return fail("transaction journal is not a JSON object");
  FileTransactionJournal journal;
  std::string state;
  readTextFields(j,
                 {{"id", &journal.id},
                  {"state", &state},
                  {"createdAt", &journal.createdAt},
                  {"updatedAt", &journal.updatedAt},
                  {"undoOf", &journal.undoOf}},
                 kJournalRule);
  journal.state = transactionStateFromText(state);
  for (const auto& op : arrayField(j, "operations")) journal.operations.push_back(parseOperation(op));
  // memberOrNull lets an absent commit or rollback map reach the field readers as a null value
  // instead of failing.
  const Json& commit = memberOrNull(j, "commit");
  readTextFields(commit,
                 {{"startedAt", &journal.commit.startedAt},
                  {"finishedAt", &journal.commit.finishedAt},
                  {"failedPath", &journal.commit.failedPath}},
                 kJournalRule);
  readTextArrayField(commit, "appliedPaths", kJournalRule, journal.commit.appliedPaths);
  const Json& rollback = memberOrNull(j, "rollback");
  readTextFields(rollback, {{"startedAt", &journal.rollback.startedAt}, {"finishedAt", &journal.rollback.finishedAt}},
                 kJournalRule);
  readTextArrayField(rollback, "restoredPaths", kJournalRule, journal.rollback.restoredPaths);
  readTextArrayField(rollback, "failedPaths", kJournalRule, journal.rollback.failedPaths);
  journal.conflicts = arrayField(j, "conflicts");
  journal.evidence = arrayField(j, "evidence");
  return journal;
}

// One files entry per operation, in journal order. bytes is the size after the change, and applied
// is null rather than an empty array when no hunk report exists.
JsonMap fileTransactionResult(const FileTransactionJournal& journal) {
  JsonArray files;
  files.reserve(journal.operations.size());
  for (const auto& op : journal.operations) {
    files.push_back(JsonMap{{"path", op.path},
                            {"bytes", op.afterBytes},
                            {"hunks", op.hunks},
                            {"applied", op.applied.empty() ? Json() : Json(op.applied)},
                            {"beforeHash", op.beforeHash},
                            {"afterHash", op.afterHash},
                            {"transactionId", journal.id}});
  }
  // total counts the operations, including deletes.
  int64_t total = static_cast<int64_t>(files.size());
  return JsonMap{{"transactionId", journal.id},
                 {"id", journal.id},
                 {"state", transactionStateText(journal.state)},
                 {"transactional", true},
                 {"undoOf", journal.undoOf},
                 {"files", std::move(files)},
                 {"total", total},
                 {"operations", operationRecords(journal)},
                 {"commit", commitMap(journal.commit)},
                 {"rollback", rollbackMap(journal.rollback)},
                 {"conflicts", journal.conflicts},
                 {"evidence", journal.evidence}};
}

// at() throws std::out_of_range for a position past the operations, so positions must index this
// same journal.
std::vector<std::string> appliedTransactionPaths(const FileTransactionJournal& journal,
                                                 const std::vector<size_t>& applied) {
  std::vector<std::string> paths;
  paths.reserve(applied.size());
  for (size_t position : applied) paths.push_back(journal.operations.at(position).path);
  return paths;
}

// The folder is created owner-only and flushed before the write. The journal then goes through
// replaceFileContent, so journal.json holds either the previous record or the new one.
Status writeFileTransactionJournal(const std::string& folder, const FileTransactionJournal& journal) {
  if (auto made = platform::makeFoldersFlushed(folder, platform::Access::OwnerOnly); !made) return made;
  auto text = encodeJson(journalRecord(journal), true);
  if (!text) return fail(text.error());
  return replaceFileContent(platform::joinPath(folder, "journal.json"), *text);
}

}  // namespace havrel
