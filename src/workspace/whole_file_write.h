#pragma once
// Writing a user's file whole for the single-file tools and the restore of a
// backup, so that no crash, full disk or second writer leaves it torn.
#include <string>
#include <string_view>

#include "core/error.h"

namespace havrel {

// Gives the file at path the bytes as its whole content:
// - symbolic links are followed and the file they lead to is written; the
//   link itself stays;
// - an existing file must be writable in place ("open PATH: permission
//   denied" otherwise), and is replaced through a flushed copy beside it and
//   one rename (platform::replaceFileDurably): it holds its old or its new
//   bytes at every moment, and keeps its permission bits. A failure leaves
//   it whole;
// - a file with more than one name (hard links) is written in place, so
//   that every name keeps seeing it; a crash or a full disk during that
//   write can leave it torn, so its backup must be on disk first;
// - a missing file is created (Shared); its folder must exist.
// A folder fails as "write PATH: is a directory"; anything else that is not a
// regular file as "not a regular file: PATH".
Status writeWholeUserFile(const std::string& path, std::string_view bytes);

}  // namespace havrel
