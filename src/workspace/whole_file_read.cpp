#include "workspace/whole_file_read.h"

#include "platform/file_reading.h"
#include "platform/file_system.h"

namespace havrel {
namespace {

Error notRegularFile(const std::string& path) { return makeError("not a regular file: " + path); }

// What the path is when the read was refused or failed: a folder and a file
// that is no regular file get their own texts, as the status says.
std::optional<Error> refusalByKind(const std::string& path) {
  auto status = platform::fileStatus(path);
  if (!status) return std::nullopt;
  if (status->kind == platform::FileKind::Folder)
    return platform::fileError("read", path, platform::FileErrorKind::IsAFolder, "is a directory");
  if (status->kind == platform::FileKind::Other) return notRegularFile(path);
  return std::nullopt;
}

}  // namespace

Result<std::string> readWholeUserFile(const std::string& path) {
  platform::FileBytes bytes;
  Error error;
  switch (platform::readRegularFile(path, kMaxWholeFileBytes, bytes, &error)) {
    case platform::ReadOutcome::Read:
      bytes.storage.resize(bytes.size);
      return std::move(bytes.storage);
    case platform::ReadOutcome::TooLarge:
      return fail("file is larger than 64 MiB: " + path);
    case platform::ReadOutcome::NotRegularFile:
      return fail(refusalByKind(path).value_or(notRegularFile(path)));
    case platform::ReadOutcome::Failed:
      break;
  }
  // A socket cannot even be opened ("no such device or address"); say what
  // it is instead.
  if (!platform::isNotFound(error))
    if (auto refused = refusalByKind(path)) return fail(*refused);
  return fail(error);
}

Result<std::optional<std::string>> readUserFileIfPresent(const std::string& path) {
  auto bytes = readWholeUserFile(path);
  if (bytes) return std::optional<std::string>(std::move(*bytes));
  if (platform::isNotFound(bytes.error())) return std::optional<std::string>();
  return fail(bytes.error());
}

}  // namespace havrel
