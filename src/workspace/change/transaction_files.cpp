/*
 * Performs the commit engine's file-level steps: durable replacement of a target from a file or
 * from bytes, an optional read, and SHA-256 hashing.
 */
#include "workspace/change/transaction_files.h"

#include "platform/crypto.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "workspace/whole_file_read.h"

namespace havrel {

Status replaceTransactionFile(const std::string& source, const std::string& target) {
  // Parent folders are created and flushed first, because replaceFileContent expects the target's
  // folder to exist.
  if (auto made = platform::makeFoldersFlushed(platform::parentFolder(target), platform::Access::Shared); !made)
    return made;
  auto bytes = platform::readWholeFile(source);
  if (!bytes) return fail(bytes.error());
  return replaceFileContent(target, *bytes);
}

Status replaceFileContent(const std::string& target, std::string_view bytes) {
  // A link stays a link: the file it leads to takes the new content.
  auto reached = platform::followLinks(target);
  if (!reached) return fail(reached.error());
  return platform::replaceFileDurably(*reached, bytes);
}

Result<OptionalFile> readOptionalFile(const std::string& path) {
  auto read = readUserFileIfPresent(path);
  if (!read) return fail(read.error());
  // A read that succeeded but found no file is the absent case: empty bytes, exists false, no
  // error.
  if (!*read) return OptionalFile{};
  return OptionalFile{std::move(**read), true};
}

std::string hashFileBytes(std::string_view bytes) { return platform::hexLower(platform::sha256(bytes)); }

}  // namespace havrel
