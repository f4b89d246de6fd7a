#pragma once
// Lines of a text, the one rule every reader of lines follows: LF ends a
// line, and so does CR LF (the CR is not part of the line); a final line end
// ends the last line rather than starting an empty one; a lone CR is an
// ordinary byte. Lines are found in place, without copying.
//
// Where readers differ is only a text that is nothing but one line end ("\n"
// or "\r\n"): a diff or a search sees no line in it (hasNoLines, lineViews,
// splitLines), while a reader that numbers a file's lines counts one empty
// line (countLines, lineAt from the start).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace havrel {

struct TextLine {
  std::string_view text;  // without its line end
  size_t start = 0;       // offset of the line's first byte
  size_t next = 0;        // offset of the following line's first byte
};

// Whether the text holds no line at all for a diff or a search: empty text,
// or a text that is only one line end.
inline bool hasNoLines(std::string_view text) { return text.empty() || text == "\n" || text == "\r\n"; }

// The text of the line from start up to the line feed at lf (start <= lf),
// without its line end.
inline std::string_view lineUpTo(std::string_view text, size_t start, size_t lf) {
  size_t end = lf;
  if (end > start && text[end - 1] == '\r') --end;
  return text.substr(start, end - start);
}

// The line that begins at start (start < text.size()).
inline TextLine lineAt(std::string_view text, size_t start) {
  size_t lf = text.find('\n', start);
  TextLine line;
  line.start = start;
  if (lf == std::string_view::npos) {
    line.text = text.substr(start);
    line.next = text.size();
    return line;
  }
  line.text = lineUpTo(text, start, lf);
  line.next = lf + 1;
  return line;
}

// The offset where the line holding position begins.
inline size_t lineStartOf(std::string_view text, size_t position) {
  if (position == 0) return 0;
  size_t lf = text.rfind('\n', position - 1);
  return lf == std::string_view::npos ? 0 : lf + 1;
}

// The line ending right before the line that begins at start (start > 0).
inline TextLine lineBefore(std::string_view text, size_t start) { return lineAt(text, lineStartOf(text, start - 1)); }

// Every line of the text, as views into it; none when hasNoLines.
std::vector<std::string_view> lineViews(std::string_view text);

// The same lines, each as its own string.
std::vector<std::string> splitLines(std::string_view text);

// How many lines a reader numbering them finds: the lines lineAt walks from
// the start, so a text that is only one line end has one (empty) line.
int64_t countLines(std::string_view text);

}  // namespace havrel
