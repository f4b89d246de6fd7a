#pragma once
// List, tree, stat, read and read-many, and the pieces the search and
// outline walks share with them. fs.read and each fs.read_many item flag
// binary content with "binary": true (isBinaryContent of the bytes
// returned); the content itself is returned as read.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "core/tool_result.h"

namespace havrel {

ToolResult fsList(const JsonMap& args);
ToolResult fsTree(const JsonMap& args);
ToolResult fsStat(const JsonMap& args);
ToolResult fsRead(const JsonMap& args);
ToolResult fsReadMany(const JsonMap& args);

// Exact folder names that walks do not enter.
using IgnoreSet = std::set<std::string, std::less<>>;

inline constexpr std::string_view kTreeIgnoreDefault = ".git,node_modules,dist,build,.next,.cache";
inline constexpr std::string_view kWalkIgnoreDefault = ".git,node_modules,dist,build,.next,.cache,coverage,vendor";

// Splits on ",", trims each piece, keeps the non-empty ones.
IgnoreSet ignoredNames(std::string_view text);

// From the last dot of the final path element to its end ("" without a dot);
// a slash or a backslash ends the search.
std::string pathExtension(std::string_view path);

}  // namespace havrel
