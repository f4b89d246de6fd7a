#pragma once
// File steps of the commit engine: the atomic replace of one target, the
// optional read, and the content hash.
#include <string>
#include <string_view>

#include "core/error.h"

namespace havrel {

// Replaces target's content with source's through a flushed temporary beside
// the target ("<target>.havrel-<8>.tmp") and one rename, then flushes the
// folder: on return the new content is on disk, and at no moment does target
// hold anything but its old or its new bytes. An existing target keeps its
// permission bits; a new one gets 0644. Missing parent folders are created.
// A symbolic link at target is followed: the file it leads to is replaced,
// the link stays.
Status replaceTransactionFile(const std::string& source, const std::string& target);

// The same replace (platform::replaceFileDurably, links followed) with the
// new content given as bytes; the target's folder must exist.
Status replaceFileContent(const std::string& target, std::string_view bytes);

struct OptionalFile {
  std::string bytes;
  bool exists = false;
};

// A missing file (or parent folder) is no error: no bytes, exists false.
// The bounded read of the editing tools (readUserFileIfPresent): a regular
// file of at most 64 MiB, anything else refused at once.
Result<OptionalFile> readOptionalFile(const std::string& path);

// SHA-256 of the bytes as 64 lower-case hex digits.
std::string hashFileBytes(std::string_view bytes);

}  // namespace havrel
