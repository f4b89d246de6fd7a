/*
 * Applies search-and-replace hunks in order, each to the output of the previous one, and records
 * the replacement and match counts of each.
 */
#include "workspace/change/patch_hunks.h"

#include <string>

#include "core/args.h"
#include "workspace/change/search_replace.h"

namespace havrel {

Result<PatchHunksOutcome> applyPatchHunks(std::string_view content, const Json& hunks) {
  PatchHunksOutcome outcome;
  outcome.content = std::string(content);
  // A non-array value, including an absent one, returns the content unchanged with no applied
  // hunks and no error.
  if (!hunks.isArray()) return outcome;
  const JsonArray& list = hunks.asArray();
  for (size_t i = 0; i < list.size(); ++i) {
    const Json& hunk = list[i];
    if (!hunk.isObject()) return fail("hunk " + std::to_string(i) + " must be an object");
    // Missing members resolve to one shared default Json, so the lambda never returns a reference
    // to a temporary.
    static const Json kAbsent;
    auto member = [&](std::string_view key) -> const Json& {
      const Json* value = hunk.find(key);
      return value ? *value : kAbsent;
    };
    std::string search = stringValue(member("search"));
    if (search.empty()) return fail("hunk " + std::to_string(i) + " search is required");
    std::string replacement = stringValue(member("replace"));
    const std::string prefix = "hunk " + std::to_string(i) + " ";
    auto options = replacementOptions(member("all"), member("expectedReplacements"), member("whitespaceTolerant"));
    if (!options) return fail(wrapError(prefix, options.error()));
    auto replaced = replaceSearchText(outcome.content, search, replacement, *options);
    // The first failing hunk ends the call, with its index as the prefix ("hunk 2 …"), and the
    // edits of earlier hunks are discarded.
    if (!replaced) return fail(wrapError(prefix, replaced.error()));
    outcome.content = std::move(replaced->content);
    outcome.applied.emplace_back(JsonMap{{"index", Json(i)},
                                         {"replacements", Json(replaced->replacements)},
                                         {"matches", Json(replaced->matches)}});
  }
  return outcome;
}

}  // namespace havrel
