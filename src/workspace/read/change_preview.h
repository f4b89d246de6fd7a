#pragma once
// The would-be text of one file change, worked out without writing anything.
#include <string>

#include "core/error.h"
#include "core/json.h"

namespace havrel {

struct FileChangePreview {
  std::string path;     // resolved
  std::string current;  // the file's bytes; empty for a file still to be made
  std::string next;     // the would-be bytes
};

// The change is "content" when the key is present (a missing file then reads
// as empty), else a non-empty "hunks" list, else a non-empty "search" with
// "replace" (first occurrence only). Hunks are applied as the patch tools
// apply them (applyPatchHunks). Fails with "binary file: PATH" when the
// current or the would-be bytes are binary (isBinaryContent).
Result<FileChangePreview> previewFileChange(const JsonMap& args);

}  // namespace havrel
