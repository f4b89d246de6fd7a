#include "workspace/change/transaction_files.h"

#include "core/tokens.h"
#include "platform/crypto.h"
#include "platform/durable_files.h"
#include "platform/file_info.h"
#include "platform/files.h"
#include "platform/optional_files.h"

namespace havrel {

Status replaceTransactionFile(const std::string& source, const std::string& target) {
  if (auto made = platform::makeFoldersFlushed(platform::parentFolder(target), 0755); !made) return made;
  auto bytes = platform::readWholeFile(source);
  if (!bytes) return fail(bytes.error());
  return replaceFileContent(target, *bytes);
}

Status replaceFileContent(const std::string& target, std::string_view bytes) {
  std::string temporary = target + ".havrel-" + randomId(8) + ".tmp";
  if (auto written = platform::writeFileFlushed(temporary, bytes, 0644); !written) return written;
  // A private file must not become readable to others by being rewritten.
  if (auto kept = platform::copyPermissionBits(target, temporary); !kept) {
    (void)platform::removeFileIfPresent(temporary);
    return kept;
  }

  auto renamed = platform::renameIfPresent(temporary, target);
  if (!renamed || !*renamed) {
    // The platform refused to rename over the target: move it aside first.
    std::string aside = target + ".havrel-old-" + randomId(8);
    auto movedAside = platform::renameIfPresent(target, aside);
    if (!movedAside) {
      (void)platform::removeFileIfPresent(temporary);
      return fail(movedAside.error());
    }
    auto second = platform::renameIfPresent(temporary, target);
    if (!second || !*second) {
      if (*movedAside) (void)platform::renameIfPresent(aside, target);
      (void)platform::removeFileIfPresent(temporary);
      if (!second) return fail(second.error());
      return fail("rename " + temporary + " " + target + ": no such file or directory");
    }
    if (*movedAside) (void)platform::removeFileIfPresent(aside);
  }
  // The rename is done and cannot be taken back here: a folder that refuses
  // to flush must not turn a replaced target into a reported failure (the
  // caller would then leave it unrestored), so this flush is best effort.
  (void)platform::flushFolder(platform::parentFolder(target));
  return {};
}

Status restoreTransactionFile(const std::string& backup, const std::string& target) {
  return replaceTransactionFile(backup, target);
}

Result<OptionalFile> readOptionalFile(const std::string& path) {
  auto read = platform::readFileIfPresent(path);
  if (!read) return fail(read.error());
  if (!*read) return OptionalFile{};
  return OptionalFile{std::move(**read), true};
}

std::string hashFileBytes(std::string_view bytes) { return platform::hexLower(platform::sha256(bytes)); }

}  // namespace havrel
