#include "workspace/read/outline.h"

#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "core/args.h"
#include "core/user_path.h"
#include "platform/file_reading.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "text/lines.h"
#include "text/plain_text.h"
#include "workspace/read/ordered_walk.h"
#include "workspace/read/reading_tools.h"
#include "workspace/read/unicode_lower.h"
#include "workspace/read/walk_threads.h"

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

// The language whose rules outline a file of this language: its own, or the
// generic ones when it has none.
std::string_view ruleLanguage(std::string_view language) {
  const auto& table = outlinePatterns();
  auto it = table.find(language);
  return it == table.end() || it->second.empty() ? "generic" : language;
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

// The symbols of one file, at most cap of them, and whether a line follows
// the last; none when the file is skipped (unreadable, a folder, over
// maxFileBytes, or holding a zero byte). file is the reader's buffer.
FileFindings outlineSymbols(const std::string& path, int64_t maxFileBytes, size_t cap, platform::FileBytes& file) {
  FileFindings found;
  // Only regular files are read: a pipe or a device has no end to read up to.
  if (platform::readRegularFile(path, static_cast<size_t>(maxFileBytes), file) != platform::ReadOutcome::Read)
    return found;
  std::string_view text = file.view();
  if (hasNoLines(text) || std::memchr(text.data(), 0, text.size()) != nullptr) return found;
  std::string language = outlineLanguage(path);
  std::string_view rulesOf = ruleLanguage(language);
  const OutlineRules& rules = outlinePatterns().find(rulesOf)->second;
  // Lines are tried one by one only where the language's finder points: in
  // most lines of a file no rule matches, and one pass over the file finds
  // the others faster than every rule on every line.
  const re2::RE2& finder = outlineLineFinder(rulesOf);
  re2::StringPiece whole(text.data(), text.size());
  int64_t number = 1;  // the number of the line that begins at numbered
  size_t numbered = 0;
  for (size_t from = 0; from < text.size() && found.items.size() < cap;) {
    re2::StringPiece stretch;
    if (!finder.Match(whole, from, text.size(), RE2::UNANCHORED, &stretch, 1)) break;
    auto start = static_cast<size_t>(stretch.data() - text.data());
    if (start >= text.size()) break;
    size_t last = start + (stretch.empty() ? 0 : stretch.size() - 1);
    size_t at = lineStartOf(text, start);
    number += std::count(text.begin() + static_cast<std::ptrdiff_t>(numbered),
                         text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    // Every line the stretch touches: earlier lines hold no match (it is
    // the leftmost), and one of these may.
    do {
      TextLine line = lineAt(text, at);
      if (auto symbol = outlineLine(line.text, number, rules)) {
        found.items.emplace_back(std::move(*symbol));
        found.lineAfterLast = line.next < text.size();
      }
      at = line.next;
      ++number;
    } while (at <= last && at < text.size() && found.items.size() < cap);
    numbered = at;
    from = at;
  }
  return found;
}

// Adds what a file yielded, as the sequential walk would: the symbol cap
// allows the first maxSymbols - totalSymbols symbols, and it stops the file
// (setting truncated) when it is reached before a line.
void addFile(OutlineState& state, const std::string& path, FileFindings& found) {
  auto room = static_cast<size_t>(state.maxSymbols - state.totalSymbols);
  size_t count = found.items.size();
  if (count > room || (count == room && found.lineAfterLast)) state.truncated = true;
  if (count == 0) return;
  if (count > room) found.items.resize(room);
  auto total = static_cast<int64_t>(found.items.size());
  state.totalSymbols += total;
  JsonMap file{{"path", path},
               {"relativePath", relativeTo(state.root, path)},
               {"language", outlineLanguage(path)},
               {"total", total}};
  // Emplaced: a braced list would copy the symbols.
  file.emplace("symbols", std::move(found.items));
  state.files.emplace_back(std::move(file));
}

bool outlined(const OutlineState& state, std::string_view name) {
  return state.extensions.contains(unicodeLower(pathExtension(name)));
}

// The sequential walk: appends the file maps found under folder, in name
// order, until a cap.
void walkOutline(const std::string& folder, OutlineState& state, platform::FileBytes& file) {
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
      if (!state.ignore.contains(entry.name)) walkOutline(path, state, file);
      continue;
    }
    if (!outlined(state, entry.name)) continue;
    auto room = static_cast<size_t>(state.maxSymbols - state.totalSymbols);
    FileFindings found = outlineSymbols(path, state.maxFileBytes, room, file);
    addFile(state, path, found);
  }
}

// The same walk with listings and files handled on worker threads
// (ordered_walk.h). A file is outlined up to the symbols still missing when
// it starts, at least what the sequential walk takes from it; addFile cuts.
class OutlineWalk : public WalkRules {
 public:
  explicit OutlineWalk(OutlineState& state) : state_(state) {}

  EntryPlan plan(std::string_view name, bool isFolder, ScanSpace&) const override {
    EntryPlan plan;
    if (isFolder) {
      plan.enter = !state_.ignore.contains(name);
    } else {
      plan.scan = outlined(state_, name);
    }
    return plan;
  }

  FileFindings scan(const std::string& path, const FindingsBefore& before, ScanSpace& space) const override {
    // Once the files before it reach a cap the file is never taken.
    int64_t symbols = symbols_.load(std::memory_order_relaxed) + static_cast<int64_t>(before.items);
    int64_t files = files_.load(std::memory_order_relaxed) + static_cast<int64_t>(before.filesWithItems);
    if (symbols >= state_.maxSymbols || files >= state_.maxFiles) return {};
    return outlineSymbols(path, state_.maxFileBytes, static_cast<size_t>(state_.maxSymbols - symbols), space.file);
  }

  bool finished() override {
    if (!capped(state_)) return false;
    state_.truncated = true;
    return true;
  }

  void listingFailed(const std::string&, const Error&) override {}
  void reported(const std::string&, bool) override {}

  void scanned(const std::string& path, FileFindings& found) override {
    addFile(state_, path, found);
    symbols_.store(state_.totalSymbols, std::memory_order_relaxed);
    files_.store(static_cast<int64_t>(state_.files.size()), std::memory_order_relaxed);
  }

 private:
  // Only read by workers: the settings and the two sets, fixed before the
  // walk starts. files, totalSymbols and truncated belong to the caller.
  OutlineState& state_;
  std::atomic<int64_t> symbols_{0};  // totalSymbols, for the workers
  std::atomic<int64_t> files_{0};    // files.size(), for the workers
};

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
  WalkThreads threads = walkThreads();
  platform::FileBytes file;
  if (!info->isDirectory) {
    FileFindings found = outlineSymbols(*path, state.maxFileBytes, static_cast<size_t>(state.maxSymbols), file);
    addFile(state, *path, found);
  } else if (threads.workers <= 1) {
    walkOutline(*path, state, file);
  } else {
    OutlineWalk walk(state);
    walkInOrder(*path, walk, threads);
  }
  JsonArray extensions;
  for (const auto& ext : state.extensions) extensions.push_back(ext);
  int64_t totalFiles = static_cast<int64_t>(state.files.size());
  JsonMap answer{{"path", *path},
                 {"totalFiles", totalFiles},
                 {"totalSymbols", state.totalSymbols},
                 {"truncated", state.truncated},
                 {"maxFiles", state.maxFiles},
                 {"maxSymbols", state.maxSymbols},
                 {"maxFileBytes", state.maxFileBytes},
                 {"extensions", std::move(extensions)}};
  // Emplaced: a braced list would copy every file's symbols.
  answer.emplace("files", std::move(state.files));
  return answer;
}

}  // namespace havrel
