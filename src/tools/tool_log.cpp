// The tool log: one compact JSON object per line in tool-log.jsonl, each
// line bounded, the file private to the user and rotated.
#include "tools/tool_log.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace havrel {
namespace {

constexpr std::string_view kEllipsis = "...";
constexpr std::string_view kSecretMark = "[secret]";
constexpr std::string_view kTruncatedKey = "truncated";
// The room every object keeps for its mark: ,"truncated":true
constexpr size_t kMarkBytes = 17;
// A result's "content" has always been logged as its first 1000 bytes.
constexpr size_t kLoggedContentBytes = 1000;
// shortenedResult does not know the secret. It keeps this much more of each
// text than the log does, so that appendLog can still scrub a secret that
// begins before the log's cut and ends after it.
constexpr size_t kSecretMargin = 1024;

void scrubSecret(std::string& text, std::string_view secret) {
  if (secret.empty()) return;
  // Searching on after the mark: a secret that is part of "[secret]" must
  // not be found again inside its own replacement.
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kSecretMark.size()))
    text.replace(at, secret.size(), kSecretMark);
}

// The longest prefix of at most limit bytes that does not split a UTF-8
// character (a text that is not UTF-8 is cut at limit or just before).
size_t cutPoint(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t at = limit;
  for (int back = 0; back < 3 && at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; ++back) --at;
  return at;
}

// The text as logged: scrubbed, then cut. Of a long text only the part that
// can be kept is scrubbed, with enough beyond it to catch a secret that
// begins inside the cut and ends past it.
std::string loggedText(std::string_view text, const LogBounds& bounds, bool& cut) {
  if (text.size() <= bounds.textBytes) {
    std::string whole(text);
    scrubSecret(whole, bounds.secret);
    return whole;
  }
  std::string kept(text.substr(0, bounds.textBytes + bounds.secret.size()));
  scrubSecret(kept, bounds.secret);
  kept.resize(cutPoint(kept, bounds.textBytes));
  kept += kEllipsis;
  cut = true;
  return kept;
}

// What is kept of a value: the copy, the bytes of its compact JSON (at most;
// a few more are counted than written), and whether something was left out
// that no object inside it marks.
struct Kept {
  Json value;
  size_t bytes = 0;
  bool lost = false;
};

using Member = std::pair<const std::string*, const Json*>;

std::optional<Kept> keep(const Json& value, size_t room, const LogBounds& bounds);

std::optional<Kept> keepScalar(const Json& value, size_t room, const LogBounds& bounds) {
  Kept kept;
  kept.value = value.isString() ? Json(loggedText(value.asString(), bounds, kept.lost)) : value;
  auto bytes = compactJsonSize(kept.value);
  if (!bytes || *bytes > room) return std::nullopt;
  kept.bytes = *bytes;
  return kept;
}

// A list keeps the items that fit, in order, and stops at the first that
// does not: a long list costs no more than the room it is given.
std::optional<Kept> keepList(const JsonArray& items, size_t room, const LogBounds& bounds) {
  if (room < 2) return std::nullopt;
  Kept kept;
  kept.bytes = 2;
  JsonArray out;
  for (const Json& item : items) {
    size_t comma = out.empty() ? 0 : 1;
    std::optional<Kept> inner;
    if (kept.bytes + comma < room) inner = keep(item, room - kept.bytes - comma, bounds);
    if (!inner) {
      kept.lost = true;
      break;
    }
    kept.bytes += comma + inner->bytes;
    kept.lost = kept.lost || inner->lost;
    out.push_back(std::move(inner->value));
  }
  kept.value = Json(std::move(out));
  return kept;
}

// An object keeps its scalar members first, so that a large list never
// crowds out the names and flags beside it; its lists and objects then share
// the room that is left, each taking an equal part of what the ones before
// it did not use. Anything lost marks the object.
std::optional<Kept> keepMembers(const std::vector<Member>& members, bool record, size_t room,
                                const LogBounds& bounds) {
  if (room < 2 + kMarkBytes) return std::nullopt;
  size_t used = 2 + kMarkBytes;
  bool lost = false;
  std::vector<std::optional<Json>> values(members.size());
  auto keepMember = [&](size_t index, size_t share) {
    const std::string& name = *members[index].first;
    if (name.size() > bounds.textBytes) {
      lost = true;
      return;
    }
    size_t overhead = compactJsonSize(std::string_view(name)) + 2;  // the colon and a comma
    std::optional<Kept> inner;
    if (share > overhead) inner = keep(*members[index].second, share - overhead, bounds);
    if (!inner) {
      lost = true;
      return;
    }
    used += overhead + inner->bytes;
    lost = lost || inner->lost;
    values[index] = std::move(inner->value);
  };
  std::vector<size_t> nested;
  for (size_t i = 0; i < members.size(); ++i) {
    const Json& value = *members[i].second;
    if (value.isArray() || value.isObject()) {
      nested.push_back(i);
    } else {
      keepMember(i, room - used);
    }
  }
  for (size_t k = 0; k < nested.size(); ++k) keepMember(nested[k], (room - used) / (nested.size() - k));

  Kept kept;
  kept.bytes = used;
  if (record) {
    JsonRecord out;
    for (size_t i = 0; i < members.size(); ++i)
      if (values[i]) out.fields.emplace_back(*members[i].first, std::move(*values[i]));
    if (lost) {
      auto marked = std::find_if(out.fields.begin(), out.fields.end(),
                                 [](const auto& field) { return field.first == kTruncatedKey; });
      if (marked != out.fields.end()) {
        marked->second = Json(true);
      } else {
        out.add(std::string(kTruncatedKey), true);
      }
    }
    kept.value = Json(std::move(out));
  } else {
    JsonMap out;
    for (size_t i = 0; i < members.size(); ++i)
      if (values[i]) out.emplace_hint(out.end(), *members[i].first, std::move(*values[i]));
    if (lost) out.insert_or_assign(std::string(kTruncatedKey), Json(true));
    kept.value = Json(std::move(out));
  }
  return kept;
}

std::optional<Kept> keep(const Json& value, size_t room, const LogBounds& bounds) {
  if (value.isArray()) return keepList(value.asArray(), room, bounds);
  if (!value.isObject()) return keepScalar(value, room, bounds);
  std::vector<Member> members;
  if (value.isMap()) {
    for (const auto& [name, member] : value.asMap()) members.emplace_back(&name, &member);
  } else {
    for (const auto& [name, member] : value.asRecord().fields) members.emplace_back(&name, &member);
  }
  return keepMembers(members, value.isRecord(), room, bounds);
}

// Appends from every thread of the process go through here one at a time:
// the size check, the rotation and the write form one step.
std::mutex& logMutex() {
  static std::mutex mu;
  return mu;
}

// Logs narrowed to the user by this process (guarded by logMutex).
std::set<std::string>& narrowedLogs() {
  static std::set<std::string> paths;
  return paths;
}

// The log holds file contents. A log an older version created readable by
// others is narrowed to the user once; a new one is created that way.
void narrowToOwnerOnce(const std::string& path) {
  if (!narrowedLogs().insert(path).second) return;
  std::error_code ignored;
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               ignored);
}

}  // namespace

std::optional<Json> boundedForLog(const Json& value, const LogBounds& bounds) {
  auto kept = keep(value, bounds.totalBytes, bounds);
  if (!kept) return std::nullopt;
  return std::move(kept->value);
}

std::string rotatedLogPath(const std::string& path) {
  size_t nameStart = path.find_last_of("/\\");
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = path.rfind('.');
  // A name that only starts with a dot has no extension.
  if (dot == std::string::npos || dot <= nameStart) return path + ".1";
  return path.substr(0, dot) + ".1" + path.substr(dot);
}

void appendLogLine(const std::string& path, std::string_view line, uint64_t rotateAtBytes) {
  std::lock_guard lock(logMutex());
  narrowToOwnerOnce(path);
  auto status = platform::fileStatus(path);
  if (status && status->kind == platform::FileKind::Regular && status->size > 0 &&
      status->size + line.size() > rotateAtBytes)
    (void)platform::renameIfPresent(path, rotatedLogPath(path));
  (void)platform::appendToFile(path, line, platform::Access::OwnerOnly);
}

void appendLogEntry(const std::string& path, const Json& entry, std::string_view secret, uint64_t rotateAtBytes) {
  // One byte of the line's room is its line feed.
  auto bounded = boundedForLog(entry, LogBounds{kLoggedTextBytes, kLogLineBytes - 1, secret});
  if (!bounded) return;
  // An entry that cannot be encoded is dropped rather than written as a
  // blank line that would break line-by-line readers.
  auto line = encodeJson(*bounded, false);
  if (!line) return;
  // The configuration's secret never goes into the log, even when a tool read
  // config.json. The texts were scrubbed before they were cut; this catches
  // it in member names too. The secret is URL-safe, so it appears verbatim.
  scrubSecret(*line, secret);
  *line += '\n';
  appendLogLine(path, *line, rotateAtBytes);
}

JsonMap shortenedResult(const JsonMap& result) {
  // The long "content" keeps its own, shorter cut, unmarked, as it always
  // had; member by member, so that no long text is copied whole to be cut.
  Json shortContent;
  std::vector<Member> members;
  members.reserve(result.size());
  for (const auto& [name, value] : result) {
    if (name == "content" && value.isString() && value.asString().size() > kLoggedContentBytes) {
      shortContent = Json(value.asString().substr(0, kLoggedContentBytes) + std::string(kEllipsis));
      members.emplace_back(&name, &shortContent);
    } else {
      members.emplace_back(&name, &value);
    }
  }
  auto kept = keepMembers(members, false, kLogLineBytes, LogBounds{kLoggedTextBytes + kSecretMargin, kLogLineBytes, {}});
  return std::move(kept->value.asMap());  // kLogLineBytes is room enough for an empty map and its mark
}

}  // namespace havrel
