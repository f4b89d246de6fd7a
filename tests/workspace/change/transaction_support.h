#pragma once
// The file-change state over a temporary data folder, a second folder for targets, and
// short builders for the multi-file tools' arguments and the commit engine's
// operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.h"
#include "core/tool_result.h"
#include "support/temp_folder.h"
#include "workspace/change/file_transaction_error.h"
#include "workspace/change/file_transactions.h"
#include "workspace/change/transaction_files.h"
#include "workspace/change/transaction_journal.h"
#include "workspace/change/undo.h"

namespace havrel::testing {

struct TransactionFixture {
  TempFolder data;
  TempFolder work;
  FileTransactions files{data.path()};
};

// A write of content over what path holds now (or a creation).
inline PreparedFileOperation writeOperation(const std::string& path, int64_t index, const std::string& content) {
  auto current = readOptionalFile(path);
  PreparedFileOperation p;
  p.content = content;
  p.operation.index = index;
  p.operation.path = path;
  p.operation.existedBefore = current->exists;
  p.operation.beforeHash = current->exists ? hashFileBytes(current->bytes) : "";
  p.operation.beforeBytes = static_cast<int64_t>(current->bytes.size());
  p.operation.afterHash = hashFileBytes(content);
  p.operation.afterBytes = static_cast<int64_t>(content.size());
  p.operation.stagedFile = stagedFileName(index);
  p.operation.backupFile = backupFileName(index);
  return p;
}

// A delete of what path holds now.
inline PreparedFileOperation deleteOperation(const std::string& path, int64_t index) {
  PreparedFileOperation p = writeOperation(path, index, "");
  p.operation.deleteTarget = true;
  p.operation.afterHash.clear();
  p.operation.stagedFile.clear();
  return p;
}

inline JsonMap fileArgs(JsonArray entries) { return JsonMap{{"files", Json(std::move(entries))}}; }

// One entry of fileArgs: the path and content, with any extra fields.
inline JsonMap entry(const std::string& path, const std::string& content, JsonMap extra = {}) {
  extra["path"] = path;
  extra["content"] = content;
  return extra;
}

// The result map of a success, or the one a FileTransactionError carries.
inline JsonMap transactionMap(const ToolResult& result) {
  if (result) return *result;
  const JsonMap* carried = transactionResultOf(result.error());
  EXPECT_NE(carried, nullptr) << "plain error: " << result.error().text();
  return carried ? *carried : JsonMap{};
}

inline std::string textAt(const JsonMap& map, const std::string& key) {
  auto it = map.find(key);
  return it != map.end() && it->second.isString() ? it->second.asString() : "<missing " + key + ">";
}

inline std::string textAt(const Json& object, const std::string& key) {
  const Json* value = object.find(key);
  return value && value->isString() ? value->asString() : "<missing " + key + ">";
}

inline std::vector<std::string> textsAt(const Json& object, const std::string& key) {
  std::vector<std::string> out;
  const Json* list = object.find(key);
  if (list && list->isArray())
    for (const auto& v : list->asArray()) out.push_back(v.isString() ? v.asString() : "<not text>");
  return out;
}

inline std::vector<std::string> evidenceCodes(const FileTransactionJournal& journal) {
  std::vector<std::string> codes;
  for (const auto& e : journal.evidence) codes.push_back(e.find("code")->asString());
  return codes;
}

inline FileTransactionJournal storedJournal(FileTransactions& files, const std::string& id) {
  auto stored = readFileTransaction(files, id);
  EXPECT_TRUE(stored.has_value()) << (stored ? "" : stored.error().text());
  return stored ? stored->journal : FileTransactionJournal{};
}

}  // namespace havrel::testing
