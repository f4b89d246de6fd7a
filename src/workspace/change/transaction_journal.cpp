#include "workspace/change/transaction_journal.h"

#include <cstdio>

#include "core/args.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "workspace/change/transaction_files.h"

namespace havrel {
namespace {

JsonArray textArray(const std::vector<std::string>& texts) {
  JsonArray out;
  out.reserve(texts.size());
  for (const auto& t : texts) out.emplace_back(t);
  return out;
}

std::vector<std::string> readTextArray(const Json* value) {
  std::vector<std::string> out;
  if (!value || !value->isArray()) return out;
  for (const auto& v : value->asArray()) out.push_back(stringValue(v));
  return out;
}

std::string textOf(const Json& object, std::string_view key) {
  const Json* v = object.find(key);
  return v ? stringValue(*v) : std::string();
}

int64_t intOf(const Json& object, std::string_view key) {
  const Json* v = object.find(key);
  return v ? intValue(*v, 0) : 0;
}

bool boolOf(const Json& object, std::string_view key) {
  const Json* v = object.find(key);
  return v && boolValue(*v);
}

JsonArray arrayOf(const Json& object, std::string_view key) {
  const Json* v = object.find(key);
  return v && v->isArray() ? v->asArray() : JsonArray{};
}

FileTransactionOperation parseOperation(const Json& value) {
  FileTransactionOperation op;
  op.index = intOf(value, "index");
  op.path = textOf(value, "path");
  op.existedBefore = boolOf(value, "existedBefore");
  op.beforeHash = textOf(value, "beforeHash");
  op.afterHash = textOf(value, "afterHash");
  op.beforeBytes = intOf(value, "beforeBytes");
  op.afterBytes = intOf(value, "afterBytes");
  op.stagedFile = textOf(value, "stagedFile");
  op.backupFile = textOf(value, "backupFile");
  op.deleteTarget = boolOf(value, "delete");
  op.hunks = intOf(value, "hunks");
  op.applied = arrayOf(value, "applied");
  return op;
}

std::string numbered(const char* format, int64_t index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, static_cast<long long>(index));
  return buf;
}

}  // namespace

std::string transactionFolder(const std::string& dataDir, const std::string& id) {
  return platform::joinPath(platform::joinPath(dataDir, "transactions"), id);
}

std::string transactionBackupPath(const std::string& folder, const FileTransactionOperation& operation) {
  return platform::joinPath(folder, "backups/" + operation.backupFile);
}

std::string stagedFileName(int64_t index) { return numbered("%04lld.after", index); }
std::string backupFileName(int64_t index) { return numbered("%04lld.before", index); }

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

namespace {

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

Json journalRecord(const FileTransactionJournal& journal) {
  JsonRecord r;
  r.add("id", journal.id);
  r.add("state", journal.state);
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

Result<FileTransactionJournal> parseFileTransactionJournal(std::string_view text) {
  auto parsed = parseJson(text);
  if (!parsed) return fail(parsed.error());
  const Json& j = *parsed;
  if (!j.isObject()) return fail("transaction journal is not a JSON object");
  FileTransactionJournal journal;
  journal.id = textOf(j, "id");
  journal.state = textOf(j, "state");
  journal.createdAt = textOf(j, "createdAt");
  journal.updatedAt = textOf(j, "updatedAt");
  journal.undoOf = textOf(j, "undoOf");
  for (const auto& op : arrayOf(j, "operations")) journal.operations.push_back(parseOperation(op));
  if (const Json* c = j.find("commit")) {
    journal.commit.startedAt = textOf(*c, "startedAt");
    journal.commit.finishedAt = textOf(*c, "finishedAt");
    journal.commit.failedPath = textOf(*c, "failedPath");
    journal.commit.appliedPaths = readTextArray(c->find("appliedPaths"));
  }
  if (const Json* r = j.find("rollback")) {
    journal.rollback.startedAt = textOf(*r, "startedAt");
    journal.rollback.finishedAt = textOf(*r, "finishedAt");
    journal.rollback.restoredPaths = readTextArray(r->find("restoredPaths"));
    journal.rollback.failedPaths = readTextArray(r->find("failedPaths"));
  }
  journal.conflicts = arrayOf(j, "conflicts");
  journal.evidence = arrayOf(j, "evidence");
  return journal;
}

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
  int64_t total = static_cast<int64_t>(files.size());
  return JsonMap{{"transactionId", journal.id},
                 {"id", journal.id},
                 {"state", journal.state},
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

std::vector<std::string> appliedTransactionPaths(const FileTransactionJournal& journal,
                                                 const std::vector<size_t>& applied) {
  std::vector<std::string> paths;
  paths.reserve(applied.size());
  for (size_t position : applied) paths.push_back(journal.operations.at(position).path);
  return paths;
}

Status writeFileTransactionJournal(const std::string& folder, const FileTransactionJournal& journal) {
  if (auto made = platform::makeFoldersFlushed(folder, platform::Access::OwnerOnly); !made) return made;
  auto text = encodeJson(journalRecord(journal), true);
  if (!text) return fail(text.error());
  return replaceFileContent(platform::joinPath(folder, "journal.json"), *text);
}

}  // namespace havrel
