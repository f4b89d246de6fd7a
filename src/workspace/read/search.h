#pragma once
// Name and content search under a folder: a depth-first walk in name order
// that skips ignored folders, filters files by a simple glob, matches a plain
// substring (case-insensitive unless asked) or an RE2 expression, and stops
// at the result cap.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/tool_result.h"
#include "platform/file_reading.h"
#include "workspace/read/byte_finder.h"
#include "workspace/read/reading_tools.h"

namespace re2 {
class RE2;
}

namespace havrel {

ToolResult fsSearch(const JsonMap& args);

struct SearchState {
  std::string query;  // lowered unless caseSensitive or regex
  std::string mode;   // "name" or "content"
  std::string glob;
  int64_t maxResults = 80;
  int64_t contextLines = 0;
  bool regex = false;
  bool caseSensitive = false;
  std::shared_ptr<const re2::RE2> pattern;  // set only with regex
  // The expression in multi-line form, run over a whole file to find
  // candidate lines; unset when a line match might not show in that form.
  std::shared_ptr<const re2::RE2> filePattern;
  IgnoreSet ignore;
  int64_t maxFileBytes = 1048576;
  JsonArray results;

  // Derived once: the glob lowered and trimmed, the finder of plain queries.
  std::string comparedGlob;
  std::optional<ByteFinder> finder;
  // Reused between files and lines: one file's bytes and lowering space.
  platform::FileBytes file;
  std::string scratch;
  std::string lineScratch;
};

// Builds the state from the arguments (query already read and non-blank).
// Fails with "invalid regex query: %w" when the expression does not compile.
Result<SearchState> makeSearchState(const JsonMap& args, std::string query);

// Appends results found under folder.
void walkSearch(const std::string& folder, SearchState& state);

// Appends the "match" results of one file.
void searchFileContent(const std::string& path, SearchState& state);

// Whether a name or a line matches: the expression anywhere in it, or the
// query as a substring of the (lowered, unless caseSensitive) text.
bool searchMatches(std::string_view text, SearchState& state);

// Context maps of lines[index - width .. index + width]; line numbers count
// from firstLineNumber for lines[0].
JsonArray buildSearchContext(std::span<const std::string_view> lines, size_t index, int64_t width,
                             int64_t firstLineNumber = 1);

// Whether a file name passes the glob: "" and "*" pass all; "*.x" and ".x"
// are suffixes; anything else is a plain substring. Always case-insensitive.
bool globMatches(std::string_view name, std::string_view glob);

}  // namespace havrel
