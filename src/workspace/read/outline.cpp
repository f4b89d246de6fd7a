#include "workspace/read/outline.h"

#include <re2/re2.h>

#include <cstdint>
#include <cstring>

#include "core/args.h"
#include "core/user_path.h"
#include "platform/file_reading.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "text/lines.h"
#include "text/plain_text.h"
#include "workspace/read/reading_tools.h"
#include "workspace/read/unicode_lower.h"

namespace havrel {
namespace {

struct OutlineState {
  std::string root;
  int64_t maxFiles = 40;
  int64_t maxSymbols = 300;
  int64_t maxFileBytes = 524288;
  ExtensionSet extensions;
  IgnoreSet ignore;
  JsonArray files;
  int64_t totalSymbols = 0;
  bool truncated = false;
  platform::FileBytes file;  // reused between files
};

constexpr std::string_view kDefaultExtensions =
    ".js,.jsx,.ts,.tsx,.mjs,.cjs,.vue,.svelte,.go,.py,.pyw,.java,.kt,.kts,.cs,.cpp,.cc,.cxx,.c,.h,.hpp,.rs,.php";
constexpr size_t kPreviewBytes = 180;

bool capped(const OutlineState& state) {
  return state.truncated || static_cast<int64_t>(state.files.size()) >= state.maxFiles ||
         state.totalSymbols >= state.maxSymbols;
}

bool isControlKeyword(std::string_view name) {
  return name == "if" || name == "for" || name == "with" || name == "catch" || name == "while" || name == "switch";
}

// The path relative to root, "." for root itself, or the absolute path when
// it does not lie under root.
std::string relativeTo(std::string_view root, std::string_view path) {
  if (path == root) return ".";
  const char sep = platform::pathSeparator();
  if (root.size() == 1 && root[0] == sep && path.size() > 1 && path[0] == sep) return std::string(path.substr(1));
  if (path.size() > root.size() + 1 && path.starts_with(root) && path[root.size()] == sep)
    return std::string(path.substr(root.size() + 1));
  return std::string(path);
}

const OutlineRules& rulesFor(std::string_view language) {
  const auto& table = outlinePatterns();
  auto it = table.find(language);
  if (it == table.end() || it->second.empty()) return table.find("generic")->second;
  return it->second;
}

}  // namespace

std::string outlineLanguage(std::string_view path) {
  std::string ext = unicodeLower(pathExtension(path));
  static const std::map<std::string, std::string, std::less<>> kByExtension = {
      {".js", "javascript"}, {".jsx", "javascript"}, {".ts", "javascript"},  {".tsx", "javascript"},
      {".mjs", "javascript"}, {".cjs", "javascript"}, {".vue", "javascript"}, {".svelte", "javascript"},
      {".go", "go"},          {".py", "python"},      {".pyw", "python"},     {".java", "java"},
      {".kt", "java"},        {".kts", "java"},       {".cs", "java"},        {".cpp", "java"},
      {".cc", "java"},        {".cxx", "java"},       {".c", "java"},         {".h", "java"},
      {".hpp", "java"},       {".rs", "rust"},        {".php", "php"}};
  auto it = kByExtension.find(ext);
  return it == kByExtension.end() ? "generic" : it->second;
}

ExtensionSet outlineExtensions(std::string_view text) {
  if (trimSpace(text).empty()) text = kDefaultExtensions;
  ExtensionSet out;
  for (std::string_view listed : commaSeparated(text)) {
    std::string piece = unicodeLower(listed);
    if (piece[0] != '.') piece.insert(piece.begin(), '.');
    out.insert(std::move(piece));
  }
  return out;
}

std::optional<JsonMap> outlineLine(std::string_view line, int64_t number, const OutlineRules& rules) {
  std::string_view trimmed = trimSpace(line);
  if (trimmed.empty() || trimmed.starts_with("//") || trimmed.starts_with("#") || trimmed.starts_with("*"))
    return std::nullopt;
  re2::StringPiece groups[4];
  for (const auto& rule : rules) {
    int wanted = rule.group + 1;
    if (wanted > 4 || !rule.re->Match(re2::StringPiece(line.data(), line.size()), 0, line.size(), RE2::UNANCHORED,
                                      groups, wanted))
      continue;
    const auto& captured = groups[rule.group];
    if (captured.data() == nullptr) continue;
    std::string_view name = trimSpace(std::string_view(captured.data(), captured.size()));
    if (name.empty() || isControlKeyword(name)) continue;
    return JsonMap{{"name", std::string(name)},
                   {"kind", rule.kind},
                   {"line", number},
                   {"preview", truncate(trimmed, kPreviewBytes)}};
  }
  return std::nullopt;
}

namespace {

// The file map of one file, or nothing when it yields no symbol or is skipped
// (unreadable, a folder, over maxFileBytes, or holding a zero byte). Stops
// and sets truncated when the symbol cap is reached before a line.
std::optional<JsonMap> outlineFile(const std::string& path, OutlineState& state) {
  // Only regular files are read: a pipe or a device has no end to read up to.
  if (platform::readRegularFile(path, static_cast<size_t>(state.maxFileBytes), state.file) !=
      platform::ReadOutcome::Read)
    return std::nullopt;
  std::string_view text = state.file.view();
  if (std::memchr(text.data(), 0, text.size()) != nullptr) return std::nullopt;
  std::string language = outlineLanguage(path);
  const OutlineRules& rules = rulesFor(language);

  JsonArray symbols;
  if (!hasNoLines(text)) {
    int64_t number = 0;
    for (size_t at = 0; at < text.size();) {
      if (state.totalSymbols + static_cast<int64_t>(symbols.size()) >= state.maxSymbols) {
        state.truncated = true;
        break;
      }
      TextLine line = lineAt(text, at);
      at = line.next;
      if (auto symbol = outlineLine(line.text, ++number, rules)) symbols.emplace_back(std::move(*symbol));
    }
  }
  if (symbols.empty()) return std::nullopt;
  int64_t total = static_cast<int64_t>(symbols.size());
  return JsonMap{{"path", path},
                 {"relativePath", relativeTo(state.root, path)},
                 {"language", language},
                 {"total", total},
                 {"symbols", std::move(symbols)}};
}

// Appends the file maps found under folder, in name order, until a cap.
void walkOutline(const std::string& folder, OutlineState& state) {
  if (capped(state)) {
    state.truncated = true;
    return;
  }
  auto listing = platform::listFolder(folder);
  if (!listing) return;
  for (const auto& entry : *listing) {
    if (capped(state)) {
      state.truncated = true;
      return;
    }
    std::string path = platform::childPath(folder, entry.name);
    bool isFolder = platform::entryIsFolder(entry, path);
    if (isFolder) {
      if (!state.ignore.contains(entry.name)) walkOutline(path, state);
      continue;
    }
    if (!state.extensions.contains(unicodeLower(pathExtension(entry.name)))) continue;
    if (auto file = outlineFile(path, state)) {
      state.totalSymbols += file->at("total").asInt();
      state.files.emplace_back(std::move(*file));
    }
  }
}

}  // namespace

ToolResult fsOutline(const JsonMap& args) {
  auto path = resolveUserPath(defaultString(arg(args, "path"), "."));
  if (!path) return fail(path.error());
  auto info = platform::pathInfo(*path);
  if (!info) return fail(info.error());
  OutlineState state;
  state.root = *path;
  state.maxFiles = clamp(intValue(arg(args, "maxFiles"), 40), 1, 200);
  state.maxSymbols = clamp(intValue(arg(args, "maxSymbols"), 300), 1, 1000);
  state.maxFileBytes = clamp(intValue(arg(args, "maxFileBytes"), 524288), 1024, 2097152);
  state.extensions = outlineExtensions(stringValue(arg(args, "extensions")));
  state.ignore = ignoredNames(defaultString(arg(args, "ignore"), kWalkIgnoreDefault));
  if (info->isDirectory) {
    walkOutline(*path, state);
  } else if (auto file = outlineFile(*path, state)) {
    state.totalSymbols = file->at("total").asInt();
    state.files.emplace_back(std::move(*file));
  }
  JsonArray extensions;
  for (const auto& ext : state.extensions) extensions.push_back(ext);
  int64_t totalFiles = static_cast<int64_t>(state.files.size());
  return JsonMap{{"path", *path},
                 {"totalFiles", totalFiles},
                 {"totalSymbols", state.totalSymbols},
                 {"truncated", state.truncated},
                 {"maxFiles", state.maxFiles},
                 {"maxSymbols", state.maxSymbols},
                 {"maxFileBytes", state.maxFileBytes},
                 {"extensions", std::move(extensions)},
                 {"files", std::move(state.files)}};
}

}  // namespace havrel
