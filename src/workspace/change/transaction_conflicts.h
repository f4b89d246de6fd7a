#pragma once
// Caller preconditions of a transaction's targets and the refusal that
// carries conflict records ({"code", "path", "message"}, plus
// "expectedHash" and "actualHash" for content conflicts).
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json.h"

namespace havrel {

// Tests one file entry's "expectedHash"/"expected_hash" (trimmed, lowered)
// and "expectedMissing"/"expected_missing" against the target as read now.
std::optional<JsonMap> filePreconditionConflict(const std::string& path, std::string_view bytes, bool exists,
                                                const JsonMap& entry);

// A content_conflict record with both hashes.
JsonMap contentConflict(const std::string& path, const std::string& expectedHash, const std::string& actualHash,
                        const std::string& message);

// A duplicate_target record: two entries of one call name the same file.
JsonMap duplicateTargetConflict(const std::string& path);

// The refusal before the engine ran: a FileTransactionError whose result has
// state "rejected", empty ids and the first record's message as "error".
Error rejectedFileTransactionResult(JsonArray conflicts);
Error rejectedFileTransaction(std::initializer_list<JsonMap> conflicts);

}  // namespace havrel
