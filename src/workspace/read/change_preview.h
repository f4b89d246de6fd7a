#pragma once
// The would-be text of one file change, worked out without writing anything.
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json.h"
#include "workspace/change/patch_hunks.h"

namespace havrel {

struct FileChangePreview {
  std::string path;     // resolved
  std::string current;  // the file's bytes; empty for a file still to be made
  std::string next;     // the would-be bytes
};

// The change is "content" when the key is present (a missing file then reads
// as empty), else a non-empty "hunks" list, else a non-empty "search" with
// "replace" (first occurrence only).
Result<FileChangePreview> previewFileChange(const JsonMap& args);

// Hunks applied in memory: the very operation the patch tools use.
inline Result<PatchHunksOutcome> applyHunksPreview(std::string_view text, const Json& hunks) {
  return applyPatchHunks(text, hunks);
}

}  // namespace havrel
