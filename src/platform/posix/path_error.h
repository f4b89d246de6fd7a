#pragma once
// The error of a failed file-system call: "<op> <path>: <system text>". A
// missing path (ENOENT) also carries the one not-found mark that isNotFound
// looks for, so the distinction survives wrapping.
#include <string>

#include "core/error.h"

namespace havrel::platform {

Error pathError(const char* op, const std::string& path, int code);

// The cause every not-found error points at.
const std::shared_ptr<const Error>& notFoundMark();

}  // namespace havrel::platform
