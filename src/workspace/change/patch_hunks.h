#pragma once
// Replacement hunks ({"search", "replace", "all", "expectedReplacements",
// "whitespaceTolerant"}, see search_replace.h) applied in order to one text,
// with the applied-hunk report ({"index", "replacements", "matches"} each).
// A failing hunk fails the whole: "hunk N " + the step's error, its details
// (the nearest region of a missed search text) kept.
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
