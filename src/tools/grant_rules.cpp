/*
 * Pure text checks behind standing grants. pathArguments collects every path a call names.
 * folderHolds compares paths after making them alike for the platform style. commandCovered
 * accepts only the granted prefix plus blank-separated words.
 */
#include "tools/grant_rules.h"

#include "platform/paths.h"
#include "text/plain_text.h"

namespace havrel {

PathStyle hostPathStyle() { return platform::pathSeparator() == '\\' ? PathStyle::Windows : PathStyle::Posix; }

// A null value counts as absent. Any other non-text path, a "files" that is not an array, or an
// item without a text "path" makes the whole result nullopt. Such a call cannot be matched at all,
// rather than having that argument skipped.
std::optional<std::vector<std::string>> pathArguments(const JsonMap& args) {
  std::vector<std::string> paths;
  for (std::string_view name : kPathArgumentNames) {
    auto it = args.find(name);
    if (it == args.end() || it->second.isNull()) continue;
    if (!it->second.isString()) return std::nullopt;
    paths.push_back(it->second.asString());
  }
  auto files = args.find(kPathListName);
  if (files != args.end() && !files->second.isNull()) {
    if (!files->second.isArray()) return std::nullopt;
    for (const Json& item : files->second.asArray()) {
      if (!item.isMap()) return std::nullopt;
      auto path = item.asMap().find("path");
      if (path == item.asMap().end() || !path->second.isString()) return std::nullopt;
      paths.push_back(path->second.asString());
    }
  }
  return paths;
}

namespace {

// POSIX paths are returned unchanged. Windows paths are ASCII-lowercased and '/' becomes a
// backslash, so "C:/Src/A" and "c:\src\a" compare equal.
std::string comparable(std::string_view path, PathStyle style) {
  if (style == PathStyle::Posix) return std::string(path);
  std::string out = asciiLower(path);
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

}  // namespace

bool folderHolds(std::string_view folder, std::string_view path, PathStyle style) {
  std::string f = comparable(folder, style);
  std::string p = comparable(path, style);
  if (f.empty()) return false;
  if (p == f) return true;
  char separator = style == PathStyle::Windows ? '\\' : '/';
  // A root ("/", "C:\") already ends in its separator.
  if (f.back() != separator) f += separator;
  // After a separator is appended to the folder, the strict size test plus starts_with make "/a/b"
  // hold "/a/b/c" but not "/a/bc".
  return p.size() > f.size() && p.starts_with(f);
}

bool commandCovered(std::string_view prefix, std::string_view command) {
  // The match is byte-exact and case-sensitive, and a blank prefix is refused so it cannot cover
  // everything. For prefix "git status": "git status -s" passes, "git statusx" fails on the next
  // character, and "git status; rm x" fails on ';'.
  if (trimSpace(prefix).empty() || !command.starts_with(prefix)) return false;
  if (command.find_first_of(kShellControlCharacters) != std::string_view::npos) return false;
  if (command.size() == prefix.size()) return true;
  char next = command[prefix.size()];
  return next == ' ' || next == '\t';
}

}  // namespace havrel
