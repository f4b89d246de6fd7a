/*
 * Splits a text and a search text into lines and compares them line by line, ignoring white space
 * at the ends of lines. looseLineMatches slides a window the length of the search over the text
 * and records exact trimmed matches. nearestLineRegion scores every window by byte-pair similarity
 * within a work budget. Both use searchLines for the search text and textLines for the text, whose
 * offsets map results back to byte positions. The CR LF helpers stand apart from both.
 */
#include "text/line_regions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "text/lines.h"
#include "text/plain_text.h"

namespace havrel {
namespace {

// Byte comparisons the nearest-region search may make: about 100 ms here.
constexpr size_t kNearestWorkBudget = size_t{64} << 20;

struct SearchLines {
  std::vector<std::string_view> lines;  // trimmed
  bool endsWithLineEnd = false;
};

// Drops one final LF, and a CR before it, and records that it was there; e.g. "a\nb\n" gives "a"
// and "b". An empty search gives one empty line, so the line count is never zero.
SearchLines searchLines(std::string_view search) {
  SearchLines out;
  if (search.ends_with('\n')) {
    out.endsWithLineEnd = true;
    search.remove_suffix(1);
    if (search.ends_with('\r')) search.remove_suffix(1);
  }
  size_t start = 0;
  while (true) {
    size_t lf = search.find('\n', start);
    if (lf == std::string_view::npos) {
      out.lines.push_back(trimSpace(search.substr(start)));
      break;
    }
    out.lines.push_back(trimSpace(search.substr(start, lf - start)));
    start = lf + 1;
  }
  return out;
}

std::vector<TextLine> textLines(std::string_view text) {
  std::vector<TextLine> lines;
  if (hasNoLines(text)) return lines;
  // Each lineAt must advance next past start, or this loop never ends.
  for (size_t start = 0; start < text.size();) {
    lines.push_back(lineAt(text, start));
    start = lines.back().next;
  }
  return lines;
}

// The byte pairs of a line, sorted, for a multiset intersection by merging.
std::vector<uint16_t> bytePairs(std::string_view line) {
  // Each pair packs two bytes into 16 bits, first byte high; e.g. "abc" gives ab and bc. A line
  // under two bytes has none.
  std::vector<uint16_t> pairs;
  if (line.size() < 2) return pairs;
  pairs.reserve(line.size() - 1);
  for (size_t i = 0; i + 1 < line.size(); ++i)
    pairs.push_back(static_cast<uint16_t>((static_cast<unsigned char>(line[i]) << 8) |
                                          static_cast<unsigned char>(line[i + 1])));
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

double lineSimilarity(std::string_view a, const std::vector<uint16_t>& aPairs, std::string_view b,
                      const std::vector<uint16_t>& bPairs) {
  // Equal lines score 1 even when too short to have pairs; otherwise a line with no pairs scores
  // 0.
  if (a.size() == b.size() && a == b) return 1.0;
  if (aPairs.empty() || bPairs.empty()) return 0.0;
  size_t common = 0;
  for (size_t i = 0, j = 0; i < aPairs.size() && j < bPairs.size();) {
    if (aPairs[i] < bPairs[j]) {
      ++i;
    } else if (bPairs[j] < aPairs[i]) {
      ++j;
    } else {
      ++common, ++i, ++j;
    }
  }
  // Dice coefficient: twice the shared pairs, repeats counted, over all pairs; e.g. "night" and
  // "nacht" share only "ht", so 2 × 1 / 8 = 0.25.
  return 2.0 * static_cast<double>(common) / static_cast<double>(aPairs.size() + bPairs.size());
}

size_t regionEnd(const std::vector<TextLine>& lines, size_t last, bool withLineEnd) {
  // next includes the line end; start plus the text length stops before it.
  return withLineEnd ? lines[last].next : lines[last].start + lines[last].text.size();
}

}  // namespace

std::vector<TextSpan> looseLineMatches(std::string_view text, std::string_view search, size_t limit) {
  std::vector<TextSpan> spans;
  SearchLines wanted = searchLines(search);
  std::vector<TextLine> lines = textLines(text);
  const size_t k = wanted.lines.size();
  // A match moves i past its lines, so spans never overlap; e.g. a search "x\nx" over lines x, x,
  // x gives one span, because the third line alone is too short.
  for (size_t i = 0; i + k <= lines.size() && spans.size() < limit;) {
    bool equal = true;
    for (size_t j = 0; j < k && equal; ++j) equal = trimSpace(lines[i + j].text) == wanted.lines[j];
    if (!equal) {
      ++i;
      continue;
    }
    spans.push_back({lines[i].start, regionEnd(lines, i + k - 1, wanted.endsWithLineEnd)});
    i += k;
  }
  return spans;
}

std::optional<NearestRegion> nearestLineRegion(std::string_view text, std::string_view search, double minimum) {
  SearchLines wanted = searchLines(search);
  std::vector<TextLine> lines = textLines(text);
  const size_t k = wanted.lines.size();
  if (lines.empty()) return std::nullopt;
  // Every window compares each of its lines once: about k passes over the
  // text and one pass over the search text per line of the text.
  // Both factors are checked by division first, so no product overflows.
  if (k > kNearestWorkBudget / text.size() || search.size() > kNearestWorkBudget / lines.size()) return std::nullopt;
  // The budget is 64 Mi (67108864) comparisons; e.g. a 100-line search over a 1 MB text already
  // needs 100000000 and gets none.
  if (k * text.size() + lines.size() * search.size() > kNearestWorkBudget) return std::nullopt;

  // Trimmed lines and their pairs are built once and reused by every window that covers them.
  std::vector<std::string_view> trimmed(lines.size());
  std::vector<std::vector<uint16_t>> pairs(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    trimmed[i] = trimSpace(lines[i].text);
    pairs[i] = bytePairs(trimmed[i]);
  }
  std::vector<std::vector<uint16_t>> wantedPairs;
  for (std::string_view line : wanted.lines) wantedPairs.push_back(bytePairs(line));

  double best = -1.0;
  size_t bestStart = 0;
  const size_t windows = lines.size() >= k ? lines.size() - k + 1 : 1;
  for (size_t i = 0; i < windows; ++i) {
    double sum = 0.0;
    for (size_t j = 0; j < k && i + j < lines.size(); ++j)
      sum += lineSimilarity(trimmed[i + j], pairs[i + j], wanted.lines[j], wantedPairs[j]);
    double score = sum / static_cast<double>(k);
    // The strict comparison keeps the earliest of equal scores; starting at -1 makes the first
    // window always count.
    if (score > best) best = score, bestStart = i;
  }
  // A score equal to minimum is rejected.
  if (!(best > minimum)) return std::nullopt;
  size_t last = std::min(bestStart + k, lines.size()) - 1;
  NearestRegion region;
  region.line = bestStart + 1;
  // E.g. 0.83349 becomes 833.49, rounds to 833 and gives 0.833.
  region.similarity = std::round(best * 1000.0) / 1000.0;
  // Always stops before the last line's line end, whatever the search text ends with.
  region.text = std::string(text.substr(lines[bestStart].start, regionEnd(lines, last, false) - lines[bestStart].start));
  return region;
}

std::string withCrLfLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    // An LF that already follows a CR is copied as it is, so a second call changes nothing; a lone
    // CR is left alone.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(text[i]);
  }
  return out;
}

bool usesCrLfLineEnds(std::string_view text) {
  size_t lf = text.find('\n');
  // Only the first LF counts; a text with no LF, or one that starts with LF, gives false.
  return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r';
}

}  // namespace havrel
