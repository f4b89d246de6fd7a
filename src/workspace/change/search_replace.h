#pragma once
// One search-and-replace step, shared by fs.edit and every patch hunk: the
// exact match, the optional count guard (expectedReplacements), the opt-in
// match that ignores white space at line ends and the line-end style
// (whitespaceTolerant), and the nearest region when nothing matches.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json.h"

namespace havrel {

struct ReplacementOptions {
  bool every = false;                          // "all": replace every match
  std::optional<int64_t> expectedReplacements;  // the match count required
  bool whitespaceTolerant = false;
};

// The options from their argument values as received (absent: a null value).
// expectedReplacements must be a whole number of at least 1 when given (null
// counts as not given); whitespaceTolerant and all are true only for JSON true.
Result<ReplacementOptions> replacementOptions(const Json& all, const Json& expectedReplacements,
                                              const Json& whitespaceTolerant);

struct Replacement {
  std::string content;
  size_t matches = 0;       // non-overlapping places that matched
  size_t replacements = 0;  // places replaced
};

// Replaces search (non-empty) in content.
// - Exact matches are counted first. With expectedReplacements, the count
//   must equal it ("expected N replacements, found M") and every match is
//   replaced; else every match with "all", otherwise the first.
// - With whitespaceTolerant and no exact match, the one run of whole lines
//   equal to the search text once each line is trimmed matches, and the
//   replacement takes the content's line ends; several such runs are the
//   error "search text matches N regions when white space is ignored".
// - No match: "search text not found", with details {"nearest": {"line",
//   "similarity", "text"}} when a region of the content resembles it by more
//   than half.
Result<Replacement> replaceSearchText(std::string_view content, std::string_view search,
                                      std::string_view replacement, const ReplacementOptions& options);

}  // namespace havrel
