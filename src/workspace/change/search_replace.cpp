/*
 * Carries out one search-and-replace step. It looks for exact matches first and, only if none
 * exist and the caller opted in, for the single run of lines that matches when white space is
 * ignored. It then applies the count guard and decides how many matches to replace. Matches are
 * TextSpans in content order, and replaceSpans stitches the untouched stretches between them with
 * the replacement. A miss yields an error that may carry the nearest line region as details.
 */
#include "workspace/change/search_replace.h"

#include <cmath>
#include <memory>
#include <vector>

#include "text/line_regions.h"

namespace havrel {
namespace {

// Similarity floor for the nearest-region hint; a region scoring below it adds no details to the
// error.
constexpr double kNearestMinimum = 0.5;

// Scanning resumes after each match, so matches never overlap: "aa" in "aaaa" is found at 0 and 2,
// not at 1. The needle must be non-empty, or the search would keep finding the same position.
std::vector<size_t> exactMatches(std::string_view text, std::string_view needle) {
  std::vector<size_t> found;
  for (size_t pos = text.find(needle); pos != std::string_view::npos; pos = text.find(needle, pos + needle.size()))
    found.push_back(pos);
  return found;
}

// spans must be sorted and non-overlapping, and copied marks how much of text has been emitted.
// Example: text "a-b-c", spans [1,2) and [3,4), replacement "+" gives "a" "+" "b" "+" "c" =
// "a+b+c".
std::string replaceSpans(std::string_view text, const std::vector<TextSpan>& spans, std::string_view replacement) {
  std::string out;
  out.reserve(text.size() + spans.size() * replacement.size());
  size_t copied = 0;
  for (const TextSpan& span : spans) {
    out.append(text.substr(copied, span.begin - copied));
    out.append(replacement);
    copied = span.end;
  }
  out.append(text.substr(copied));
  return out;
}

// The guard counts every match found, before any trimming to the first one. So
// expectedReplacements 2 against three matches fails with "expected 2 replacements, found 3".
Status checkCount(const ReplacementOptions& options, size_t matches) {
  if (options.expectedReplacements && static_cast<size_t>(*options.expectedReplacements) != matches)
    return fail("expected " + std::to_string(*options.expectedReplacements) + " replacements, found " +
                std::to_string(matches));
  return {};
}

Error notFound(std::string_view content, std::string_view search) {
  Error error = makeError("search text not found");
  if (auto nearest = nearestLineRegion(content, search, kNearestMinimum)) {
    JsonMap region{{"line", Json(nearest->line)},
                   {"similarity", Json(nearest->similarity)},
                   {"text", Json(std::move(nearest->text))}};
    error.details = std::make_shared<const Json>(JsonMap{{"nearest", Json(std::move(region))}});
  }
  return error;
}

}  // namespace

Result<ReplacementOptions> replacementOptions(const Json& all, const Json& expectedReplacements,
                                              const Json& whitespaceTolerant) {
  ReplacementOptions options;
  // Anything but JSON true, including the string "true", leaves these options off.
  options.every = all.isBool() && all.asBool();
  options.whitespaceTolerant = whitespaceTolerant.isBool() && whitespaceTolerant.asBool();
  if (expectedReplacements.isNull()) return options;
  std::optional<int64_t> count;
  if (expectedReplacements.isInt()) {
    count = expectedReplacements.asInt();
  } else if (expectedReplacements.isDouble()) {
    double value = expectedReplacements.asDouble();
    // Parsed numbers are doubles; only whole ones within a safe range count.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9e15)
      count = static_cast<int64_t>(value);
  }
  // A count given as a string, as 2.5, as 0 or below, or as a double beyond the safe range ends up
  // here.
  if (!count || *count < 1) return fail("expectedReplacements must be a whole number of at least 1");
  options.expectedReplacements = count;
  return options;
}

Result<Replacement> replaceSearchText(std::string_view content, std::string_view search,
                                      std::string_view replacement, const ReplacementOptions& options) {
  std::vector<TextSpan> spans;
  for (size_t pos : exactMatches(content, search)) spans.push_back({pos, pos + search.size()});
  std::string adapted;
  // Tolerant matching is only a fallback when exact matching found nothing, and an ambiguous loose
  // match is refused rather than guessed.
  if (spans.empty() && options.whitespaceTolerant) {
    spans = looseLineMatches(content, search, SIZE_MAX);
    if (spans.size() > 1)
      return fail("search text matches " + std::to_string(spans.size()) + " regions when white space is ignored");
    // A loose match may differ from the search text in its line ends. So the replacement is
    // converted to CRLF when the content uses CRLF; adapted owns the converted text that
    // replacement now views.
    if (usesCrLfLineEnds(content)) {
      adapted = withCrLfLineEnds(replacement);
      replacement = adapted;
    }
  }
  if (spans.empty()) return fail(notFound(content, search));
  if (auto counted = checkCount(options, spans.size()); !counted) return fail(counted.error());

  Replacement out;
  out.matches = spans.size();
  // Without "all" or a count guard, only the first match is replaced, while matches still reports
  // how many were found: three found gives matches 3 and replacements 1.
  if (!options.every && !options.expectedReplacements) spans.resize(1);
  out.replacements = spans.size();
  out.content = replaceSpans(content, spans, replacement);
  return out;
}

}  // namespace havrel
