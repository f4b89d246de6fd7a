#pragma once
// The one structured tool error: it carries a whole answer body (the
// transaction result map) instead of just a message.
#include "core/error.h"
#include "core/json.h"

namespace havrel {

// Its text: the map's "error" when that is non-empty text, else
// "file transaction " + the map's "state", or "file transaction failed" when
// the map has no state text.
Error fileTransactionError(JsonMap result);

// The result map of the error or of any error it wraps; nullptr if none.
const JsonMap* transactionResultOf(const Error& error);

}  // namespace havrel
