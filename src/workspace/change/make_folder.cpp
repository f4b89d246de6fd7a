/*
 * Resolves the user's path, then creates the folder with any missing parents, and answers with the
 * resolved path and created set to true.
 */
#include "workspace/change/make_folder.h"

#include "core/args.h"
#include "core/user_path.h"
#include "platform/file_system.h"

namespace havrel {

ToolResult fsMkdir(const JsonMap& args) {
  auto path = resolveUserPath(stringValue(arg(args, "path")));
  if (!path) return fail(path.error());
  if (auto made = platform::makeFolders(*path, platform::Access::Shared); !made) return fail(made.error());
  return JsonMap{{"path", *path}, {"created", true}};
}

}  // namespace havrel
