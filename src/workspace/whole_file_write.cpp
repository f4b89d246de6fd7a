#include "workspace/whole_file_write.h"

#include "platform/file_system.h"

namespace havrel {

Status writeWholeUserFile(const std::string& path, std::string_view bytes) {
  auto target = platform::followLinks(path);
  if (!target) return fail(target.error());
  auto status = platform::fileStatus(*target);
  if (!status) {
    if (!platform::isNotFound(status.error())) return fail(status.error());
    return platform::replaceFileDurably(*target, bytes);
  }
  if (status->kind == platform::FileKind::Folder)
    return fail(platform::fileError("write", path, platform::FileErrorKind::IsAFolder, "is a directory"));
  if (status->kind != platform::FileKind::Regular) return fail("not a regular file: " + path);
  // A rename needs write access to the folder only; a file its owner made
  // read-only must still refuse the write, as writing in place would.
  if (auto writable = platform::checkWritable(*target); !writable) return writable;
  if (status->linkCount > 1) return platform::writeFileFlushed(*target, bytes, platform::Access::Shared);
  return platform::replaceFileDurably(*target, bytes);
}

}  // namespace havrel
