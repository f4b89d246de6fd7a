// The file errors of every implementation: one text form, and one shared mark
// per kind attached as the cause, so a caller can tell cases apart after any
// amount of wrapping.
#include <memory>

#include "platform/file_system.h"

namespace havrel::platform {
namespace {

constexpr FileErrorKind kMarkedKinds[] = {FileErrorKind::NotFound, FileErrorKind::AlreadyExists,
                                          FileErrorKind::NotAFolder, FileErrorKind::IsAFolder,
                                          FileErrorKind::PermissionDenied};

// The one mark of each kind, compared by address; Other has none.
const std::shared_ptr<const Error>& markOf(FileErrorKind kind) {
  static const std::shared_ptr<const Error> none;
  static const std::shared_ptr<const Error> notFound = std::make_shared<const Error>(makeError("not found"));
  static const std::shared_ptr<const Error> alreadyExists = std::make_shared<const Error>(makeError("already exists"));
  static const std::shared_ptr<const Error> notAFolder = std::make_shared<const Error>(makeError("not a folder"));
  static const std::shared_ptr<const Error> isAFolder = std::make_shared<const Error>(makeError("is a folder"));
  static const std::shared_ptr<const Error> denied = std::make_shared<const Error>(makeError("permission denied"));
  switch (kind) {
    case FileErrorKind::NotFound: return notFound;
    case FileErrorKind::AlreadyExists: return alreadyExists;
    case FileErrorKind::NotAFolder: return notAFolder;
    case FileErrorKind::IsAFolder: return isAFolder;
    case FileErrorKind::PermissionDenied: return denied;
    case FileErrorKind::Other: break;
  }
  return none;
}

}  // namespace

Error fileError(std::string_view op, std::string_view path, FileErrorKind kind, std::string_view systemText) {
  std::string message;
  message.reserve(op.size() + path.size() + systemText.size() + 3);
  message.append(op).append(" ").append(path).append(": ").append(systemText);
  Error error = makeError(std::move(message));
  error.cause = markOf(kind);
  return error;
}

FileErrorKind fileErrorKind(const Error& error) {
  for (const Error* e = &error; e != nullptr && e->cause; e = e->cause.get()) {
    for (FileErrorKind kind : kMarkedKinds)
      if (e->cause == markOf(kind)) return kind;
  }
  return FileErrorKind::Other;
}

bool isNotFound(const Error& error) { return fileErrorKind(error) == FileErrorKind::NotFound; }

}  // namespace havrel::platform
