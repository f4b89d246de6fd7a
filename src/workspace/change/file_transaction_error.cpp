/*
 * Builds the error that carries a transaction result map, and finds such a map again along an
 * error's cause chain.
 */
#include "workspace/change/file_transaction_error.h"

#include <memory>

namespace havrel {

Error fileTransactionError(JsonMap result) {
  std::string text;
  if (auto it = result.find("error"); it != result.end() && it->second.isString() && !it->second.asString().empty()) {
    text = it->second.asString();
  } else {
    // A map without a state text says no more than that the transaction failed.
    auto state = result.find("state");
    bool hasState = state != result.end() && state->second.isString() && !state->second.asString().empty();
    // For example, a map with state "rolled_back" and no error text gives "file transaction
    // rolled_back".
    text = "file transaction " + (hasState ? state->second.asString() : std::string("failed"));
  }
  Error error = makeError(std::move(text));
  error.transactionResult = std::make_shared<const Json>(std::move(result));
  return error;
}

const JsonMap* transactionResultOf(const Error& error) {
  // Searches from the outermost error inward, and the first map found wins.
  for (const Error* e = &error; e; e = e->cause.get())
    if (e->transactionResult && e->transactionResult->isMap()) return &e->transactionResult->asMap();
  return nullptr;
}

}  // namespace havrel
