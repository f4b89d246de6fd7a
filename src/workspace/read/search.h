#pragma once
// Name and content search under a folder: a depth-first walk in name order
// that skips ignored folders, filters files by a simple glob, matches a plain
// substring (case-insensitive unless asked) or an RE2 expression, and stops
// at the result cap. Folders are listed and files read on the walk's worker
// threads (walk_threads.h); the answer is the sequential walk's, byte for
// byte, and the walk ends as soon as the first maxResults results in walk
// order are known.
#include <string_view>

#include "core/tool_result.h"

namespace havrel {

ToolResult fsSearch(const JsonMap& args);

// Whether a file name passes the glob: "" and "*" pass all; "*.x" and ".x"
// are suffixes; anything else is a plain substring. Always case-insensitive.
bool globMatches(std::string_view name, std::string_view glob);

}  // namespace havrel
