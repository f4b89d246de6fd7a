#include "workspace/read/search.h"

#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/args.h"
#include "core/user_path.h"
#include "platform/file_reading.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "text/lines.h"
#include "text/plain_text.h"
#include "workspace/read/byte_finder.h"
#include "workspace/read/ordered_walk.h"
#include "workspace/read/reading_tools.h"
#include "workspace/read/unicode_lower.h"
#include "workspace/read/walk_threads.h"

namespace havrel {
namespace {

// What one search looks for and where it stops; fixed once the call starts
// and shared, read-only, by every thread of the walk.
struct SearchQuery {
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

  // Derived once: the glob lowered and trimmed, the finder of plain queries.
  std::string comparedGlob;
  std::optional<ByteFinder> finder;

  bool contentMode() const { return mode == "content"; }
};

// Whether a name or a line matches: the expression anywhere in it, or the
// query as a substring of the (lowered, unless caseSensitive) text, lowered
// into scratch.
bool searchMatches(std::string_view text, const SearchQuery& query, std::string& scratch);

// Context maps of lines[index - width .. index + width]; line numbers count
// from firstLineNumber for lines[0].
JsonArray buildSearchContext(std::span<const std::string_view> lines, size_t index, int64_t width,
                             int64_t firstLineNumber);

constexpr size_t kPreviewBytes = 240;
constexpr size_t kContextTextBytes = 300;
// Case-insensitive search lowers the file this many bytes at a time (rounded
// up to whole lines), so its working space stays small whatever the file.
constexpr size_t kChunkBytes = 256 * 1024;

// Line numbers of offsets met in ascending order, counted incrementally.
struct LineCounter {
  size_t offset = 0;
  int64_t number = 1;
  int64_t numberAt(std::string_view text, size_t lineStart) {
    number += std::count(text.begin() + static_cast<std::ptrdiff_t>(offset),
                         text.begin() + static_cast<std::ptrdiff_t>(lineStart), '\n');
    offset = lineStart;
    return number;
  }
};

// One file's lines tried in order; matches go to out until it holds cap
// entries.
struct FileScan {
  const std::string& path;
  std::string_view text;
  const SearchQuery& query;
  ScanSpace& space;
  JsonArray& out;
  size_t cap;
  LineCounter lines;

  bool full() const { return out.size() >= cap; }
  bool matches(std::string_view line) { return searchMatches(line, query, space.lineScratch); }

  void addMatch(const TextLine& line, int64_t number) {
    JsonMap match{{"path", path},
                  {"type", "match"},
                  {"line", number},
                  {"preview", std::string(line.text.substr(0, kPreviewBytes))}};
    if (query.contextLines > 0) match["context"] = context(line, number);
    out.emplace_back(std::move(match));
  }

  // Only the lines of the window are located, never the whole file's lines.
  JsonArray context(const TextLine& line, int64_t number) {
    std::vector<std::string_view> before;
    size_t start = line.start;
    while (static_cast<int64_t>(before.size()) < query.contextLines && start > 0) {
      TextLine previous = lineBefore(text, start);
      before.push_back(previous.text);
      start = previous.start;
    }
    std::vector<std::string_view> window(before.rbegin(), before.rend());
    size_t index = window.size();
    window.push_back(line.text);
    size_t next = line.next;
    for (int64_t i = 0; i < query.contextLines && next < text.size(); ++i) {
      TextLine following = lineAt(text, next);
      window.push_back(following.text);
      next = following.next;
    }
    return buildSearchContext(window, index, query.contextLines, number - static_cast<int64_t>(index));
  }

  // Candidates come from finder over haystack, whose offsets equal those of
  // text from base on; each is confirmed on its whole line by searchMatches.
  void candidates(const ByteFinder& finder, std::string_view haystack, size_t base) {
    size_t from = 0;
    while (from < haystack.size() && !full()) {
      size_t hit = finder.find(haystack, from);
      if (hit == std::string_view::npos) return;
      TextLine line = lineAt(text, lineStartOf(text, base + hit));
      int64_t number = lines.numberAt(text, line.start);
      if (matches(line.text)) addMatch(line, number);
      from = line.next - base;
    }
  }

  // Candidates come from the multi-line form of the expression over the
  // whole file (no CR in it, so its lines end where the file's do); each is
  // confirmed on its own line. A found stretch that crosses a line end
  // says nothing of single lines: the rest is tried line by line.
  void regexCandidates(const re2::RE2& filePattern) {
    size_t from = 0;
    while (from < text.size() && !full()) {
      re2::StringPiece piece;
      if (!filePattern.Match(text, from, text.size(), re2::RE2::UNANCHORED, &piece, 1)) return;
      std::string_view found(piece.data(), piece.size());
      auto start = static_cast<size_t>(found.data() - text.data());
      if (start == text.size() && text.back() == '\n') return;  // past the last line end: no line there
      size_t lineStart = lineStartOf(text, start);
      if (found.find('\n') != std::string_view::npos) return everyLine(lineStart, text.size());
      TextLine line = lineAt(text, lineStart);
      int64_t number = lines.numberAt(text, line.start);
      if (matches(line.text)) addMatch(line, number);
      from = line.next;
    }
  }

  // Every line of text[begin, end) tried by searchMatches.
  void everyLine(size_t begin, size_t end) {
    for (size_t at = begin; at < end && !full();) {
      TextLine line = lineAt(text, at);
      int64_t number = lines.numberAt(text, line.start);
      if (matches(line.text)) addMatch(line, number);
      at = line.next;
    }
  }

  bool holdsAnyOf(std::string_view chunk, std::span<const std::string> forms) {
    for (const auto& form : forms)
      if (chunk.find(form) != std::string_view::npos) return true;
    return false;
  }

  // Lower-cases a chunk of whole lines at a time. Where the chunk is ASCII,
  // or the query is ASCII and no character that lowers to ASCII is present,
  // the ASCII-lowered bytes keep their offsets and hold every match; anywhere
  // else each line is lowered and tried exactly.
  void caseInsensitive(const ByteFinder& finder, bool asciiQuery) {
    size_t pos = 0;
    while (pos < text.size() && !full()) {
      size_t end = std::min(pos + kChunkBytes, text.size());
      if (end < text.size()) {
        size_t lf = text.find('\n', end - 1);
        end = lf == std::string_view::npos ? text.size() : lf + 1;
      }
      size_t n = end - pos;
      if (space.scratch.size() < n) space.scratch.resize(n);
      bool nonAscii = asciiLowerInto(text.data() + pos, n, space.scratch.data());
      std::string_view lowered(space.scratch.data(), n);
      if (!nonAscii) {
        if (asciiQuery) candidates(finder, lowered, pos);
      } else if (asciiQuery && !holdsAnyOf(text.substr(pos, n), nonAsciiLoweringToAscii())) {
        candidates(finder, lowered, pos);
      } else {
        everyLine(pos, end);
      }
      pos = end;
    }
  }
};

void appendEntry(JsonArray& results, const std::string& path, std::string_view type,
                 const std::string* error = nullptr) {
  JsonMap entry;
  entry.emplace("path", path);
  entry.emplace("type", type);
  if (error) entry.emplace("error", *error);
  results.emplace_back(std::move(entry));
}

bool globMatchesLowered(std::string_view name, std::string_view glob, std::string& scratch) {
  if (glob.empty() || glob == "*") return true;
  scratch.clear();
  appendUnicodeLower(name, scratch);
  std::string_view lowered = scratch;
  if (glob.starts_with("*.")) return lowered.ends_with(glob.substr(1));
  if (glob.starts_with(".")) return lowered.ends_with(glob);
  return lowered.find(glob) != std::string_view::npos;
}

// Whether a line that matches the expression also holds a match of its
// multi-line form inside a whole CR-free file. Not when it names the text's
// own ends (\A, \z) or may switch multi-line mode off with a "-" flag.
// Kept simple and cautious: a false "no" only costs speed.
bool matchesInWholeFile(std::string_view query) {
  if (query.find("\\A") != std::string_view::npos || query.find("\\z") != std::string_view::npos) return false;
  for (size_t at = query.find("(?"); at != std::string_view::npos; at = query.find("(?", at + 2)) {
    std::string_view flags = query.substr(at + 2);
    if (flags.substr(0, flags.find_first_of(":)")).find('-') != std::string_view::npos) return false;
  }
  return true;
}

// The glob as globMatches compares it: lowered and trimmed.
std::string preparedGlob(std::string_view glob) { return unicodeLower(trimSpace(glob)); }

}  // namespace

bool globMatches(std::string_view name, std::string_view glob) {
  std::string scratch;
  return globMatchesLowered(name, preparedGlob(glob), scratch);
}

namespace {

bool searchMatches(std::string_view text, const SearchQuery& query, std::string& scratch) {
  if (query.regex) return RE2::PartialMatch(text, *query.pattern);
  if (query.caseSensitive) return text.find(query.query) != std::string_view::npos;
  scratch.clear();
  appendUnicodeLower(text, scratch);
  return std::string_view(scratch).find(query.query) != std::string_view::npos;
}

JsonArray buildSearchContext(std::span<const std::string_view> lines, size_t index, int64_t width,
                             int64_t firstLineNumber) {
  auto count = static_cast<int64_t>(lines.size());
  int64_t at = static_cast<int64_t>(index);
  int64_t start = std::max<int64_t>(at - width, 0);
  int64_t end = std::min<int64_t>(at + width + 1, count);
  JsonArray context;
  for (int64_t i = start; i < end; ++i) {
    JsonMap item;
    item.emplace("line", firstLineNumber + i);
    item.emplace("text", lines[static_cast<size_t>(i)].substr(0, kContextTextBytes));
    item.emplace("match", i == at);
    context.emplace_back(std::move(item));
  }
  return context;
}

// Appends the "match" results of one file to out until it holds cap entries.
void searchFileContent(const std::string& path, const SearchQuery& query, ScanSpace& space, JsonArray& out,
                       size_t cap) {
  if (out.size() >= cap) return;
  // Only regular files: a pipe or a device has no end to read up to.
  if (platform::readRegularFile(path, static_cast<size_t>(query.maxFileBytes), space.file) !=
      platform::ReadOutcome::Read)
    return;
  std::string_view text = space.file.view();
  if (hasNoLines(text)) return;
  FileScan scan{path, text, query, space, out, cap, {}};
  if (query.regex) {
    if (query.filePattern && text.find('\r') == std::string_view::npos) return scan.regexCandidates(*query.filePattern);
    scan.everyLine(0, text.size());
    return;
  }
  const ByteFinder& finder = *query.finder;
  if (query.caseSensitive) {
    scan.candidates(finder, text, 0);
    return;
  }
  scan.caseInsensitive(finder, isAscii(query.query));
}

// The sequential walk: appends results found under folder, on this thread.
void walkSearch(const std::string& folder, const SearchQuery& query, ScanSpace& space, JsonArray& results) {
  const auto cap = static_cast<size_t>(query.maxResults);
  if (results.size() >= cap) return;
  auto listing = platform::listFolder(folder);
  if (!listing) {
    appendEntry(results, folder, "error", &listing.error().message);
    return;
  }
  bool contentMode = query.contentMode();
  for (const auto& entry : *listing) {
    if (results.size() >= cap) return;
    std::string path = platform::childPath(folder, entry.name);
    bool isFolder = platform::entryIsFolder(entry, path);
    if (isFolder) {
      if (query.ignore.contains(entry.name)) continue;
      if (!contentMode && searchMatches(entry.name, query, space.lineScratch)) appendEntry(results, path, "directory");
      walkSearch(path, query, space, results);
      continue;
    }
    if (!globMatchesLowered(entry.name, query.comparedGlob, space.scratch)) continue;
    if (contentMode) {
      searchFileContent(path, query, space, results, cap);
    } else if (searchMatches(entry.name, query, space.lineScratch)) {
      appendEntry(results, path, "file");
    }
  }
}

// The same walk with listings and files handled on worker threads
// (ordered_walk.h). A file is searched up to the results still missing when
// it starts, so each file contributes what the sequential walk would take
// from it; the results are cut at the cap in walk order.
class SearchWalk : public WalkRules {
 public:
  SearchWalk(const SearchQuery& query, JsonArray& results) : query_(query), results_(results) {}

  EntryPlan plan(std::string_view name, bool isFolder, ScanSpace& space) const override {
    EntryPlan plan;
    if (isFolder) {
      if (query_.ignore.contains(name)) return plan;
      plan.enter = true;
      plan.reported = !query_.contentMode() && searchMatches(name, query_, space.lineScratch);
      return plan;
    }
    if (!globMatchesLowered(name, query_.comparedGlob, space.scratch)) return plan;
    if (query_.contentMode()) {
      plan.scan = true;
    } else {
      plan.reported = searchMatches(name, query_, space.lineScratch);
    }
    return plan;
  }

  FileFindings scan(const std::string& path, const FindingsBefore& before, ScanSpace& space) const override {
    FileFindings findings;
    size_t certain = found_.load(std::memory_order_relaxed) + before.items;
    // Once the results before it reach the cap the file is never taken.
    if (certain >= cap()) return findings;
    searchFileContent(path, query_, space, findings.items, cap() - certain);
    return findings;
  }

  bool finished() override { return results_.size() >= cap(); }

  void listingFailed(const std::string& folder, const Error& error) override {
    appendEntry(results_, folder, "error", &error.message);
    published();
  }

  void reported(const std::string& path, bool isFolder) override {
    appendEntry(results_, path, isFolder ? "directory" : "file");
    published();
  }

  void scanned(const std::string&, FileFindings& findings) override {
    for (auto& item : findings.items) {
      if (results_.size() >= cap()) break;
      results_.emplace_back(std::move(item));
    }
    published();
  }

 private:
  size_t cap() const { return static_cast<size_t>(query_.maxResults); }
  void published() { found_.store(results_.size(), std::memory_order_relaxed); }

  const SearchQuery& query_;
  JsonArray& results_;
  // Results certain so far; files that start later need at most the rest.
  std::atomic<size_t> found_{0};
};

// Builds the query from the arguments (query text already read and
// non-blank). Fails with "invalid regex query: %w" when the expression does
// not compile.
Result<SearchQuery> makeSearchQuery(const JsonMap& args, std::string query) {
  SearchQuery search;
  search.mode = stringValue(arg(args, "mode")) == "content" ? "content" : "name";
  search.glob = defaultString(arg(args, "glob"), "*");
  search.maxResults = clamp(intValue(arg(args, "maxResults"), 80), 1, 200);
  search.contextLines = clamp(intValue(arg(args, "contextLines"), 0), 0, 8);
  search.regex = boolValue(arg(args, "regex"));
  search.caseSensitive = boolValue(arg(args, "caseSensitive"));
  search.ignore = ignoredNames(defaultString(arg(args, "ignore"), kWalkIgnoreDefault));
  search.maxFileBytes = clamp(intValue(arg(args, "maxFileBytes"), 1048576), 1024, 5242880);
  if (!search.caseSensitive && !search.regex) query = unicodeLower(query);
  if (search.regex) {
    std::string text = search.caseSensitive ? query : "(?i)" + query;
    RE2::Options options;
    options.set_log_errors(false);
    auto pattern = std::make_shared<const RE2>(text, options);
    if (!pattern->ok()) return fail(wrapError("invalid regex query: ", makeError(pattern->error())));
    search.pattern = std::move(pattern);
    if (matchesInWholeFile(query)) {
      auto filePattern = std::make_shared<const RE2>("(?m)" + text, options);
      if (filePattern->ok()) search.filePattern = std::move(filePattern);
    }
  }
  search.query = std::move(query);
  search.comparedGlob = preparedGlob(search.glob);
  if (!search.regex) search.finder.emplace(search.query);
  return search;
}

}  // namespace

ToolResult fsSearch(const JsonMap& args) {
  auto path = resolveUserPath(defaultString(arg(args, "path"), "."));
  if (!path) return fail(path.error());
  std::string query = stringValue(arg(args, "query"));
  if (trimSpace(query).empty()) return fail("query is required");
  auto info = platform::pathInfo(*path);
  if (!info) return fail(info.error());
  JsonMap effective = args;
  std::string folder = *path;
  if (!info->isDirectory) {
    folder = platform::parentFolder(*path);
    if (trimSpace(stringValue(arg(args, "glob"))).empty())
      effective["glob"] = std::string(platform::finalElement(*path));
  }
  auto search = makeSearchQuery(effective, query);
  if (!search) return fail(search.error());
  JsonArray results;
  WalkThreads threads = walkThreads();
  if (threads.workers <= 1) {
    ScanSpace space;
    walkSearch(folder, *search, space, results);
  } else {
    SearchWalk walk(*search, results);
    walkInOrder(folder, walk, threads);
  }

  JsonArray ignore;
  for (const auto& name : search->ignore) ignore.push_back(name);
  int64_t total = static_cast<int64_t>(results.size());
  JsonMap answer{{"path", folder},
                 {"query", query},
                 {"mode", search->mode},
                 {"regex", search->regex},
                 {"caseSensitive", search->caseSensitive},
                 {"ignore", std::move(ignore)},
                 {"maxFileBytes", search->maxFileBytes},
                 {"total", total}};
  // Emplaced: a braced list would copy every result.
  answer.emplace("results", std::move(results));
  return answer;
}

}  // namespace havrel
