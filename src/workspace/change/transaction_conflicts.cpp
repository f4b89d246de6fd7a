/*
 * Builds conflict records and the rejected-transaction error that carries them.
 * filePreconditionConflict compares a target's current state with the entry's expected hash and
 * expected absence. The rejection wraps the records in the full transaction result shape: empty
 * ids, rejected state, no applied paths and an empty rollback. So a refusal reads like any other
 * transaction result.
 */
#include "workspace/change/transaction_conflicts.h"

#include "core/args.h"
#include "text/plain_text.h"
#include "workspace/change/file_transaction_error.h"
#include "workspace/change/transaction_files.h"
#include "workspace/change/transaction_journal.h"

namespace havrel {
namespace {

// Surrounding space and letter case are ignored, so " ABC " and "abc" compare equal.
std::string normalizedHash(const Json& value) { return asciiLower(trimSpace(stringValue(value))); }

}  // namespace

JsonMap contentConflict(const std::string& path, const std::string& expectedHash, const std::string& actualHash,
                        const std::string& message) {
  return JsonMap{{"code", "content_conflict"},
                 {"path", path},
                 {"expectedHash", expectedHash},
                 {"actualHash", actualHash},
                 {"message", message}};
}

JsonMap duplicateTargetConflict(const std::string& path) {
  return JsonMap{{"code", "duplicate_target"}, {"path", path}, {"message", "multiple operations target the same file"}};
}

std::optional<JsonMap> filePreconditionConflict(const std::string& path, std::string_view bytes, bool exists,
                                                const JsonMap& entry) {
  std::string expected = normalizedHash(arg(entry, "expectedHash"));
  // The camelCase key wins; the snake_case key is read only when the first one is absent or empty
  // after trimming.
  if (expected.empty()) expected = normalizedHash(arg(entry, "expected_hash"));
  std::string actual = exists ? hashFileBytes(bytes) : std::string();
  // Either spelling set to true is enough to expect the target missing.
  bool expectedMissing = boolValue(arg(entry, "expectedMissing")) || boolValue(arg(entry, "expected_missing"));
  // Absence is tested before the hash, so an entry with both that finds the file present gets the
  // "expected to be missing" message.
  if (expectedMissing && exists) return contentConflict(path, "", actual, "target was expected to be missing");
  if (expected.empty()) return std::nullopt;
  // When a hash is expected, a missing target always conflicts, and its actual hash is reported
  // empty.
  if (exists && actual == expected) return std::nullopt;
  return contentConflict(path, expected, actual, "target hash does not match expectedHash");
}

Error rejectedFileTransactionResult(JsonArray conflicts) {
  std::string message = "file transaction rejected";
  // The first record's non-empty message becomes "error"; with no records, or no usable message,
  // the generic text stays.
  if (!conflicts.empty()) {
    const Json* first = conflicts.front().find("message");
    if (first && first->isString() && !first->asString().empty()) message = first->asString();
  }
  return fileTransactionError(JsonMap{{"transactionId", ""},
                                      {"id", ""},
                                      {"state", transactionStateText(TransactionState::Rejected)},
                                      {"transactional", true},
                                      {"error", message},
                                      {"conflicts", std::move(conflicts)},
                                      {"commit", JsonMap{{"appliedPaths", JsonArray{}}}},
                                      {"rollback", JsonMap{{"restoredPaths", JsonArray{}}, {"failedPaths", JsonArray{}}}}});
}

Error rejectedFileTransaction(std::initializer_list<JsonMap> conflicts) {
  JsonArray records;
  for (const auto& c : conflicts) records.emplace_back(c);
  return rejectedFileTransactionResult(std::move(records));
}

}  // namespace havrel
