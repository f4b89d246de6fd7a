// Replacing a file's content through a flushed copy beside it, on the
// platform's own steps, so a crash leaves the old or the new content.
#include "platform/crypto.h"
#include "platform/file_system.h"
#include "platform/keep_access.h"
#include "platform/paths.h"

namespace havrel::platform {
namespace {

// Eight hexadecimal digits that no other writer of the folder will pick.
Result<std::string> randomSuffix() {
  auto bytes = randomBytes(4);
  if (!bytes) return fail(bytes.error());
  return hexLower(*bytes);
}

// An error about the new copy told about the file it was to replace: the
// temporary name means nothing to the caller, and the copy is gone by then.
Error namingTarget(Error error, const std::string& temporary, const std::string& path) {
  if (size_t at = error.message.find(temporary); at != std::string::npos)
    error.message.replace(at, temporary.size(), path);
  return error;
}

}  // namespace

Status replaceFileDurably(const std::string& path, std::string_view bytes) {
  auto suffix = randomSuffix();
  if (!suffix) return fail(suffix.error());
  const std::string temporary = path + ".havrel-" + *suffix + ".tmp";
  // A full disk fails here, while the target is still whole; the partial
  // copy must not stay behind to fill the disk further.
  if (auto written = writeFileFlushed(temporary, bytes, Access::Shared); !written) {
    (void)removeFileIfPresent(temporary);
    return fail(namingTarget(written.error(), temporary, path));
  }
  // A private file must not become readable to others by being rewritten.
  if (auto kept = keepAccessOf(path, temporary); !kept) {
    (void)removeFileIfPresent(temporary);
    return fail(namingTarget(kept.error(), temporary, path));
  }

  auto renamed = renameIfPresent(temporary, path);
  if (!renamed || !*renamed) {
    // The rename over the target was refused (Windows: a read-only target,
    // or one another program holds open without delete sharing): move the
    // target aside first.
    auto asideSuffix = randomSuffix();
    if (!asideSuffix) {
      (void)removeFileIfPresent(temporary);
      return fail(asideSuffix.error());
    }
    const std::string aside = path + ".havrel-old-" + *asideSuffix;
    auto movedAside = renameIfPresent(path, aside);
    if (!movedAside) {
      (void)removeFileIfPresent(temporary);
      return fail(renamed ? movedAside.error() : renamed.error());
    }
    auto second = renameIfPresent(temporary, path);
    if (!second || !*second) {
      if (*movedAside) (void)renameIfPresent(aside, path);
      (void)removeFileIfPresent(temporary);
      if (!second) return fail(second.error());
      return fail(fileError("rename", temporary + " " + path, FileErrorKind::NotFound, "the new copy vanished"));
    }
    if (*movedAside) (void)removeFileIfPresent(aside);
  }
  // The rename is done and cannot be taken back here: a folder that refuses
  // to flush must not turn a replaced file into a reported failure (the
  // caller would then leave it unrestored), so this flush is best effort.
  (void)flushFolder(parentFolder(path));
  return {};
}

}  // namespace havrel::platform
