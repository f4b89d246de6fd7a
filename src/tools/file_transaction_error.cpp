/*
 * Wraps a file transaction's result map in an Error and finds it again later. fileTransactionError
 * keeps the whole map on the error as shared Json, and transactionResultOf walks the error and its
 * causes to the first one that carries a map.
 */
#include "tools/file_transaction_error.h"

#include <memory>

namespace havrel {

Error fileTransactionError(JsonMap result) {
  std::string text;
  // A non-empty "error" text is used as is; otherwise the text is built from "state", so a state
  // of "rolled_back" gives "file transaction rolled_back".
  if (auto it = result.find("error"); it != result.end() && it->second.isString() && !it->second.asString().empty()) {
    text = it->second.asString();
  } else {
    auto state = result.find("state");
    std::string stateText = state != result.end() && state->second.isString() ? state->second.asString() : "";
    text = "file transaction " + stateText;
  }
  Error error = makeError(std::move(text));
  error.transactionResult = std::make_shared<const Json>(std::move(result));
  return error;
}

const JsonMap* transactionResultOf(const Error& error) {
  for (const Error* e = &error; e; e = e->cause.get())
    if (e->transactionResult && e->transactionResult->isMap()) return &e->transactionResult->asMap();
  return nullptr;
}

}  // namespace havrel
