#pragma once
// Failures travel as values. An Error carries its message, optionally the
// error it wraps (the cause stays reachable, as with "%w"), and optionally a
// whole answer body (the transaction result map of a FileTransactionError),
// or extra keys that the answer carries beside "error" (details).
#include <expected>
#include <memory>
#include <string>

namespace havrel {

class Json;

struct Error {
  std::string message;
  std::shared_ptr<const Error> cause;
  // Set only for a FileTransactionError: the result map sent as the whole
  // answer. Held as a Json object value.
  std::shared_ptr<const Json> transactionResult;
  // Optional Json map of keys added to the {"error": text} answer, such as
  // the nearest region of a search text that was not found. Wrapping keeps it.
  std::shared_ptr<const Json> details = nullptr;

  const std::string& text() const { return message; }
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline Error makeError(std::string message) { return Error{std::move(message), nullptr, nullptr}; }

// "prefix: " + cause's text, with the cause kept attached.
inline Error wrapError(const std::string& prefix, const Error& cause) {
  return Error{prefix + cause.message, std::make_shared<const Error>(cause), nullptr, cause.details};
}

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(makeError(std::move(message))); }
inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

}  // namespace havrel
