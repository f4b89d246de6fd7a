#pragma once
// A light symbol outline of source files: each line is tried against a short
// ordered list of regular-expression rules chosen by the file's language, and
// the first rule that yields a name makes the line a symbol. No parsing.
// A folder is walked on the walk's worker threads (walk_threads.h) with the
// sequential walk's answer, byte for byte; the walk ends at the caps.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/tool_result.h"

namespace re2 {
class RE2;
}

namespace havrel {

ToolResult fsOutline(const JsonMap& args);

struct OutlinePattern {
  std::string kind;
  std::shared_ptr<const re2::RE2> re;
  int group;  // the capture group that holds the symbol's name
};

using OutlineRules = std::vector<OutlinePattern>;

// Language name to its rules, in the order they are tried. Compiled once
// while the program starts and only read afterwards, so calls share it
// without locking.
const std::map<std::string, OutlineRules, std::less<>>& outlinePatterns();

// One expression for a language of outlinePatterns (no fallback) that finds,
// in a whole file, a stretch that starts on or before every line where one
// of the language's rules matches: its rules as one alternation in
// multi-line mode, where ^ matches at each line's start. A line that a rule
// matches on its own is matched at the same place within the file, since the
// rules use no $, \A or \z, and what the file adds around a line (line ends)
// counts as no word character for \b, as a line's ends do; the stretch may
// start earlier, as \s and negated classes also take line ends.
const re2::RE2& outlineLineFinder(std::string_view language);

using ExtensionSet = std::set<std::string, std::less<>>;

// "javascript", "go", "python", "java", "rust", "php" or "generic", from the
// lower-cased extension of the path.
std::string outlineLanguage(std::string_view path);

// Blank text: the default list. Pieces are trimmed and lower-cased, empty
// ones dropped, and a missing leading dot added.
ExtensionSet outlineExtensions(std::string_view text);

// The symbol of one line (1-based number), or nothing.
std::optional<JsonMap> outlineLine(std::string_view line, int64_t number, const OutlineRules& rules);

}  // namespace havrel
