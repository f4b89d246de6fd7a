/*
 * Turns a project tool's "path" argument into an existing folder.
 */
#include "project/target_folder.h"

#include "core/args.h"
#include "core/user_path.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace havrel {

Result<std::string> targetFolder(const JsonMap& args) {
  auto resolved = resolveUserPath(defaultString(arg(args, "path"), "."));
  if (!resolved) return fail(resolved.error());
  auto info = platform::pathInfo(*resolved);
  if (!info) return fail(info.error());
  // E.g. a path naming src/main.cpp yields its resolved parent folder src; a folder comes back
  // unchanged.
  return info->isDirectory ? *resolved : platform::parentFolder(*resolved);
}

}  // namespace havrel
