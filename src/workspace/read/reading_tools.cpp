/*
 * Implements the list, tree, stat, read and read-many tools, plus the comma-list and extension
 * helpers they share with the search walks. Each tool resolves the user's path, reads its
 * arguments with defaults and clamps, and answers either a JsonMap or fail. fsTree walks folders
 * depth-first through walkTree, with one TreeWalk holding the caps, the collected entries and the
 * truncation flag. fsRead either streams a line range through readFileLineRange or reads the whole
 * file up to 1 MiB. fsReadMany calls fsRead for each item while sharing one byte budget across the
 * batch.
 */
#include "workspace/read/reading_tools.h"

#include <algorithm>
#include <cstring>

#include "core/args.h"
#include "core/time_text.h"
#include "core/user_path.h"
#include "platform/file_reading.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "text/binary_bytes.h"
#include "text/lines.h"
#include "text/plain_text.h"

namespace havrel {
namespace {

// The largest file fsRead returns whole. It is also the prefix limit passed to readFilePrefix.
constexpr int64_t kWholeReadLimit = 1048576;
// The line buffer starts at 64 KiB and doubles (128, 256, 512 KiB) up to kLineBufferMax. A line
// that does not fit within 1 MiB fails the read.
constexpr size_t kLineBufferStart = 65536;
constexpr size_t kLineBufferMax = 1048576;

// fs.list kind of a non-folder: "file" only for a regular file.
std::string_view nonFolderKind(const platform::FolderEntry& entry, const std::string& path) {
  if (entry.type == platform::EntryType::RegularFile) return "file";
  // Only an Unknown listing type costs an extra entryInfo lookup. A failed lookup counts as
  // "other".
  if (entry.type != platform::EntryType::Unknown) return "other";
  auto info = platform::entryInfo(path);
  return info && info->isRegular ? "file" : "other";
}

// State shared by every level of walkTree's recursion. Entries accumulate in pre-order, and once
// truncated is set every pending level returns at its next check.
struct TreeWalk {
  int64_t maxDepth;
  int64_t maxEntries;
  bool directoriesOnly;
  IgnoreSet ignore;
  JsonArray entries;
  bool truncated = false;
};

void walkTree(TreeWalk& walk, const std::string& folder, int64_t depth) {
  // Depth counts from 0 for the root's children. With maxDepth 3, folders at depths 0, 1 and 2 are
  // listed, so no entry is deeper than 2.
  if (walk.truncated || depth >= walk.maxDepth) return;
  auto listing = platform::listFolder(folder);
  // An unreadable folder, including the root, becomes an "error" entry if there is room, instead
  // of failing the whole tool.
  if (!listing) {
    if (static_cast<int64_t>(walk.entries.size()) < walk.maxEntries) {
      walk.entries.emplace_back(JsonMap{{"path", folder},
                                     {"name", std::string(platform::finalElement(folder))},
                                     {"type", "error"},
                                     {"depth", depth},
                                     {"error", listing.error().message}});
    }
    return;
  }
  for (const auto& entry : *listing) {
    // Checked before each entry. truncated is set only when another entry is met while the list is
    // already full.
    if (static_cast<int64_t>(walk.entries.size()) >= walk.maxEntries) {
      walk.truncated = true;
      return;
    }
    std::string path = platform::childPath(folder, entry.name);
    bool folderEntry = platform::entryIsFolder(entry, path);
    // Ignored names apply to folders only, by exact name. Such a folder is neither listed nor
    // entered, while a file with the same name is still listed.
    if (folderEntry && walk.ignore.contains(entry.name)) continue;
    // With directoriesOnly, files are skipped, but folders are still listed and entered.
    if (folderEntry || !walk.directoriesOnly) {
      JsonMap item{{"path", path}, {"name", entry.name}, {"type", folderEntry ? "directory" : "file"}, {"depth", depth}};
      if (!folderEntry) {
        // The entry carries "size" only when entryInfo succeeds.
        if (auto info = platform::entryInfo(path)) item["size"] = info->size;
      }
      walk.entries.emplace_back(std::move(item));
    }
    // Recursing after the folder's own item is pushed makes a folder precede its contents.
    if (folderEntry) walkTree(walk, path, depth + 1);
  }
}

// Binary content is still returned as read; the key tells the page that its
// text holds U+FFFD in place of bytes. Text results do not carry the key.
void flagBinary(JsonMap& result, bool binary) {
  // Only a true value adds the key, so text results never carry "binary".
  if (binary) result["binary"] = true;
}

}  // namespace

IgnoreSet ignoredNames(std::string_view text) {
  IgnoreSet names;
  for (std::string_view piece : commaSeparated(text)) names.emplace(piece);
  return names;
}

std::string pathExtension(std::string_view path) {
  // Scans backwards from the end, and the post-decrement test also handles an empty path. For
  // example, "a.tar.gz" gives ".gz", ".bashrc" gives ".bashrc", and "v1.2/readme" gives "" because
  // the slash is met first.
  for (size_t i = path.size(); i-- > 0;) {
    if (path[i] == '.') return std::string(path.substr(i));
    if (path[i] == '/' || path[i] == '\\') break;
  }
  return {};
}

ToolResult fsList(const JsonMap& args) {
  auto path = resolveUserPath(defaultString(arg(args, "path"), "."));
  if (!path) return fail(path.error());
  auto listing = platform::listFolder(*path);
  if (!listing) return fail(listing.error());
  bool directoriesOnly = boolValue(arg(args, "directoriesOnly"));
  JsonArray entries;
  for (const auto& entry : *listing) {
    std::string child = platform::childPath(*path, entry.name);
    bool folder = platform::entryIsFolder(entry, child);
    // total counts the entries left after this filter, not the whole listing.
    if (directoriesOnly && !folder) continue;
    JsonMap item;
    item.emplace("name", entry.name);
    item.emplace("type", folder ? std::string_view("directory") : nonFolderKind(entry, child));
    entries.emplace_back(std::move(item));
  }
  int64_t total = static_cast<int64_t>(entries.size());
  return JsonMap{{"path", *path}, {"entries", std::move(entries)}, {"total", total}};
}

ToolResult fsTree(const JsonMap& args) {
  auto path = resolveUserPath(defaultString(arg(args, "path"), "."));
  if (!path) return fail(path.error());
  // maxDepth defaults to 3 and is clamped to 1..8. maxEntries defaults to 200 and is clamped to
  // 1..1000. The trailing {} leaves entries empty and truncated false.
  TreeWalk walk{clamp(intValue(arg(args, "maxDepth"), 3), 1, 8),
                clamp(intValue(arg(args, "maxEntries"), 200), 1, 1000),
                boolValue(arg(args, "directoriesOnly")),
                ignoredNames(defaultString(arg(args, "ignore"), kTreeIgnoreDefault)),
                {}};
  walkTree(walk, *path, 0);
  int64_t total = static_cast<int64_t>(walk.entries.size());
  return JsonMap{{"path", *path},
                 {"entries", std::move(walk.entries)},
                 {"total", total},
                 {"maxDepth", walk.maxDepth},
                 {"truncated", walk.truncated}};
}

ToolResult fsStat(const JsonMap& args) {
  auto path = resolveUserPath(stringValue(arg(args, "path")));
  if (!path) return fail(path.error());
  auto info = platform::pathInfo(*path);
  if (!info) return fail(info.error());
  // Reports on the path itself. Anything that is neither a folder nor a regular file is "other".
  std::string_view type = info->isDirectory ? "directory" : info->isRegular ? "file" : "other";
  return JsonMap{{"path", *path},
                 {"name", std::string(platform::finalElement(*path))},
                 {"type", type},
                 {"size", info->size},
                 {"mode", info->modeText},
                 {"modified", localTimeText(info->modifiedSeconds)},
                 {"extension", pathExtension(platform::finalElement(*path))}};
}

namespace {

// Lines startLine..endLine (endLine 0: to the end) of a file, each returned
// with one line feed, no more than maxBytes in all; streams the file and stops
// at the end of the range. The result gains "binary": true when the returned
// bytes hold a NUL or are not well-formed UTF-8.
ToolResult readFileLineRange(const std::string& path, int64_t startLine, int64_t endLine, int64_t maxBytes) {
  // A startLine below 1 is raised to 1. An endLine of 0 or less means reading to the end of the
  // file.
  if (startLine < 1) startLine = 1;
  if (endLine > 0 && endLine < startLine) return fail("endLine must be greater than or equal to startLine");
  auto file = platform::SequentialFile::open(path);
  if (!file) return fail(file.error());

  std::string content;
  int64_t lastLine = 0;
  int64_t linesRead = 0;
  bool truncated = false;
  int64_t lineNumber = 0;
  bool done = false;
  // Unconsumed bytes are buffer[begin, end); a line must fit in the buffer.
  std::string buffer(kLineBufferStart, '\0');
  size_t begin = 0, end = 0;
  bool atEnd = false;
  // Every line is counted, but only lines in the range are kept. Setting done stops further
  // reading.
  auto takeLine = [&](std::string_view line) {
    ++lineNumber;
    if (lineNumber < startLine) return;
    if (endLine >= 1 && lineNumber > endLine) {
      done = true;
      return;
    }
    // The +1 is the line feed. With maxBytes 1024, 1000 bytes held and a 30-byte line, 1031 >
    // 1024, so the whole line is left out and the read stops truncated.
    if (static_cast<int64_t>(content.size() + line.size() + 1) > maxBytes) {
      truncated = true;
      done = true;
      return;
    }
    content.append(line);
    content.push_back('\n');
    lastLine = lineNumber;
    ++linesRead;
    // The range is complete: nothing after it is read.
    if (endLine >= 1 && lineNumber >= endLine) done = true;
  };
  while (!done) {
    const char* lf = static_cast<const char*>(std::memchr(buffer.data() + begin, '\n', end - begin));
    if (lf) {
      size_t stop = static_cast<size_t>(lf - buffer.data());
      // The line ends at the line feed, and begin moves just past it.
      takeLine(lineUpTo(std::string_view(buffer.data(), end), begin, stop));
      begin = stop + 1;
      continue;
    }
    if (atEnd) {
      // A last line with no line feed is still taken. A file ending in "\n" leaves nothing here.
      if (end > begin) takeLine(std::string_view(buffer.data() + begin, end - begin));
      break;
    }
    if (begin > 0) {
      // Unread bytes move to the front so the next read fills the space freed at the end.
      std::memmove(buffer.data(), buffer.data() + begin, end - begin);
      end -= begin;
      begin = 0;
    }
    // A full buffer with no line feed holds part of one line, so the buffer must grow before any
    // line can be taken.
    if (end == buffer.size()) {
      if (buffer.size() >= kLineBufferMax)
        return fail("read " + path + ": line longer than " + std::to_string(kLineBufferMax) + " bytes");
      buffer.resize(std::min(buffer.size() * 2, kLineBufferMax));
    }
    auto n = file->read(buffer.data() + end, buffer.size() - end);
    if (!n) return fail(n.error());
    // A read of 0 bytes marks the end. The loop runs once more to take any unterminated last line.
    if (*n == 0) atEnd = true;
    end += *n;
  }
  int64_t bytes = static_cast<int64_t>(content.size());
  // Judged on the lines returned; they are whole, so no character is cut.
  const bool binary = isBinaryContent(content);
  // "endLine" is the last line actually returned (0 if none), and "startLine" is the possibly
  // raised value.
  JsonMap result{{"path", path},        {"content", std::move(content)}, {"startLine", startLine},
                 {"endLine", lastLine}, {"linesRead", linesRead},        {"bytes", bytes},
                 {"truncated", truncated}};
  flagBinary(result, binary);
  return result;
}

}  // namespace

ToolResult fsRead(const JsonMap& args) {
  auto path = resolveUserPath(stringValue(arg(args, "path")));
  if (!path) return fail(path.error());
  auto info = platform::pathInfo(*path);
  if (!info) return fail(info.error());
  if (info->isDirectory) return fail("path is a directory");
  int64_t startLine = intValue(arg(args, "startLine"), 0);
  int64_t endLine = intValue(arg(args, "endLine"), 0);
  // Either bound being positive selects a ranged read. Only that mode uses maxBytes, which
  // defaults to 256 KiB and is clamped to 1 KiB..1 MiB.
  if (startLine > 0 || endLine > 0) {
    int64_t maxBytes = clamp(intValue(arg(args, "maxBytes"), 262144), 1024, 1048576);
    return readFileLineRange(*path, startLine, endLine, maxBytes);
  }
  constexpr std::string_view kTooLarge = "File is larger than 1 MiB; use startLine/endLine for ranged reads.";
  // The size reported by pathInfo is checked before anything is read.
  if (info->size > kWholeReadLimit) return fail(std::string(kTooLarge));
  // Bounded even for a device that reports size 0 and never ends.
  std::string content;
  if (auto read = platform::readFilePrefix(*path, kWholeReadLimit, content); !read) return fail(read.error());
  // Checked again on the bytes actually read, since they need not match the reported size.
  if (static_cast<int64_t>(content.size()) > kWholeReadLimit) return fail(std::string(kTooLarge));
  int64_t bytes = static_cast<int64_t>(content.size());
  int64_t totalLines = countLines(content);
  const bool binary = isBinaryContent(content);
  JsonMap result{{"path", *path},
                 {"content", std::move(content)},
                 {"bytes", bytes},
                 {"totalLines", totalLines},
                 {"truncated", false}};
  flagBinary(result, binary);
  return result;
}

ToolResult fsReadMany(const JsonMap& args) {
  const Json& files = arg(args, "files");
  // An empty or non-array files argument fails the whole call. Every other problem becomes a
  // per-item error.
  if (!files.isArray() || files.asArray().empty()) return fail("files must be a non-empty array");
  // Only the first maxFiles items (default 12, at most 24) are read. With 30 items and the
  // default, 12 results come back, and the rest is not flagged as truncated.
  int64_t maxFiles = clamp(intValue(arg(args, "maxFiles"), 12), 1, 24);
  // The shared budget defaults to 512 KiB and is clamped to 16 KiB..2 MiB.
  int64_t batchLimit = clamp(intValue(arg(args, "maxBytes"), 524288), 16384, 2097152);
  const JsonArray& items = files.asArray();
  size_t taken = std::min(items.size(), static_cast<size_t>(maxFiles));

  JsonArray results;
  int64_t total = 0;
  bool truncated = false;
  for (size_t i = 0; i < taken; ++i) {
    int64_t index = static_cast<int64_t>(i);
    const Json& item = items[i];
    if (!item.isMap()) {
      results.emplace_back(JsonMap{{"index", index}, {"error", "file item must be an object"}});
      continue;
    }
    const JsonMap& fields = item.asMap();
    std::string itemPath(trimSpace(stringValue(arg(fields, "path"))));
    if (itemPath.empty()) {
      results.emplace_back(JsonMap{{"index", index}, {"error", "path is required"}});
      continue;
    }
    // The per-file limit defaults to 96 KiB and is clamped to 1 KiB..512 KiB.
    int64_t perFile = clamp(intValue(arg(fields, "maxBytes"), 98304), 1024, 524288);
    int64_t remaining = batchLimit - total;
    // Once earlier reads have used the whole budget, each later item is recorded as an error and
    // marks the batch truncated.
    if (remaining <= 0) {
      results.emplace_back(JsonMap{{"index", index}, {"path", itemPath}, {"error", "batch byte limit reached"}});
      truncated = true;
      continue;
    }
    // The item gets the smaller of its own limit and the budget left.
    JsonMap readArgs{{"path", itemPath}, {"maxBytes", std::min(remaining, perFile)}};
    // Bounds are forwarded only when present, so an item without them is read whole by fsRead.
    if (hasKey(fields, "startLine")) readArgs["startLine"] = arg(fields, "startLine");
    if (hasKey(fields, "endLine")) readArgs["endLine"] = arg(fields, "endLine");
    auto read = fsRead(readArgs);
    if (!read) {
      results.emplace_back(JsonMap{{"index", index}, {"path", itemPath}, {"error", read.error().message}});
      continue;
    }
    JsonMap result = std::move(*read);
    result["index"] = index;
    // fs.read always answers an integer "bytes" and a boolean "truncated".
    total += result.at("bytes").asInt();
    truncated = truncated || result.at("truncated").asBool();
    results.emplace_back(std::move(result));
  }
  int64_t count = static_cast<int64_t>(results.size());
  // "total" counts every result entry, including the error entries.
  return JsonMap{{"files", std::move(results)}, {"total", count}, {"bytes", total}, {"truncated", truncated}};
}

}  // namespace havrel
