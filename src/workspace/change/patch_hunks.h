#pragma once
// Exact-text replacement hunks ({"search", "replace", "all"}) applied in
// order to one text, with the applied-hunk report.
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json.h"

namespace havrel {

struct PatchHunksOutcome {
  std::string content;  // the new text
  JsonArray applied;    // the applied-hunk report
};

// hunks is the JSON value exactly as received.
Result<PatchHunksOutcome> applyPatchHunks(std::string_view content, const Json& hunks);

}  // namespace havrel
