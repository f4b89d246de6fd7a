#pragma once
// Line regions of a text that resemble a search text: the regions equal to it
// when white space at the ends of each line and the line-end style are
// ignored, and the nearest region by line similarity. Lines follow
// text/lines.h (LF or CR LF ends a line). A search text that ends with a
// line end spans whole lines including the last one's line end.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace havrel {

struct TextSpan {
  size_t begin = 0;  // offset of the first byte
  size_t end = 0;    // offset past the last byte
};

// The non-overlapping runs of whole lines of text, from the left, whose lines
// equal the search text's lines once each is trimmed of white space.
// Returns at most limit spans.
std::vector<TextSpan> looseLineMatches(std::string_view text, std::string_view search, size_t limit);

struct NearestRegion {
  size_t line = 0;          // 1-based number of the region's first line
  double similarity = 0.0;  // 0..1, rounded to three decimals
  std::string text;         // the region as it stands, without its final line end
};

// The run of as many lines as the search text has that resembles it most:
// the mean over its lines of the similarity of each trimmed line to the
// search line at the same place (Dice coefficient of byte pairs; equal lines
// score 1). The earliest of equal scores wins. None when no run scores above
// minimum, when the text has no lines, or when the comparison would cost more
// than a fixed work budget (a search text of thousands of lines against a
// large file), which bounds the time this takes.
std::optional<NearestRegion> nearestLineRegion(std::string_view text, std::string_view search, double minimum);

// The text with every LF that has no CR before it written as CR LF.
std::string withCrLfLineEnds(std::string_view text);

// Whether the text's first line end is CR LF.
bool usesCrLfLineEnds(std::string_view text);

}  // namespace havrel
