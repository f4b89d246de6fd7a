/*
 * Builds "<op> <path>: <text>" errors and attaches one shared, lazily created not-found mark to
 * every ENOENT error, so that isNotFound can find it.
 */
#include "platform/posix/path_error.h"

#include <cerrno>

#include "platform/system.h"

namespace havrel::platform {

const std::shared_ptr<const Error>& notFoundMark() {
  static const auto mark = std::make_shared<const Error>(makeError(systemErrorText(ENOENT)));
  return mark;
}

Error pathError(const char* op, const std::string& path, int code) {
  Error error = makeError(std::string(op) + " " + path + ": " + systemErrorText(code));
  if (code == ENOENT) error.cause = notFoundMark();
  return error;
}

}  // namespace havrel::platform
