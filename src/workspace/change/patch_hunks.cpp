#include "workspace/change/patch_hunks.h"

#include <string>

#include "core/args.h"

namespace havrel {
namespace {

// Positions of the non-overlapping occurrences of needle, scanning from the
// left. Stops after the first when only one is wanted.
std::vector<size_t> findOccurrences(std::string_view text, std::string_view needle, bool every) {
  std::vector<size_t> found;
  for (size_t pos = text.find(needle); pos != std::string_view::npos; pos = text.find(needle, pos + needle.size())) {
    found.push_back(pos);
    if (!every) break;
  }
  return found;
}

std::string replaceAt(std::string_view text, const std::vector<size_t>& positions, size_t searchLength,
                      std::string_view replacement) {
  std::string out;
  out.reserve(text.size() - positions.size() * searchLength + positions.size() * replacement.size());
  size_t copied = 0;
  for (size_t pos : positions) {
    out.append(text.substr(copied, pos - copied));
    out.append(replacement);
    copied = pos + searchLength;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

Result<PatchHunksOutcome> applyPatchHunks(std::string_view content, const Json& hunks) {
  PatchHunksOutcome outcome;
  outcome.content = std::string(content);
  if (!hunks.isArray()) return outcome;
  const JsonArray& list = hunks.asArray();
  for (size_t i = 0; i < list.size(); ++i) {
    const Json& hunk = list[i];
    if (!hunk.isObject()) return fail("hunk " + std::to_string(i) + " must be an object");
    static const Json kAbsent;
    auto member = [&](std::string_view key) -> const Json& {
      const Json* value = hunk.find(key);
      return value ? *value : kAbsent;
    };
    std::string search = stringValue(member("search"));
    if (search.empty()) return fail("hunk " + std::to_string(i) + " search is required");
    std::string replacement = stringValue(member("replace"));
    bool every = boolValue(member("all"));
    // Counting every occurrence is only needed for the report of an "all" hunk.
    std::vector<size_t> positions = findOccurrences(outcome.content, search, every);
    if (positions.empty()) return fail("hunk " + std::to_string(i) + " search text not found");
    outcome.content = replaceAt(outcome.content, positions, search.size(), replacement);
    outcome.applied.emplace_back(JsonMap{{"index", Json(i)}, {"replacements", Json(positions.size())}});
  }
  return outcome;
}

}  // namespace havrel
