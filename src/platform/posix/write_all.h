#pragma once
// Writing a whole buffer to an open file descriptor.
#include <string>
#include <string_view>

#include "core/error.h"

namespace havrel::platform {

// Writes every byte, retrying short and interrupted writes; fails with
// "write <path>: <system text>". Leaves the descriptor open.
Status writeAll(int fd, std::string_view bytes, const std::string& path);

}  // namespace havrel::platform
