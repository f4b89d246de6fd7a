#pragma once
// The bounds of the tool log (tool-log.jsonl). A line is the compact JSON of
// one entry, never longer than kLogLineBytes however large the tool's result
// or arguments were; the file is private to the user (it holds file contents)
// and keeps one older generation beside it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace havrel {

// A text longer than this is logged as its first kLoggedTextBytes bytes
// (fewer when that would split a UTF-8 character) followed by "...".
inline constexpr size_t kLoggedTextBytes = 4096;
// No line of the log is longer, its line feed included.
inline constexpr size_t kLogLineBytes = 64 * 1024;
// The log moves to its older generation when a line would take it past this.
inline constexpr uint64_t kLogRotateBytes = 10 * 1024 * 1024;

// What boundedForLog keeps of a value.
struct LogBounds {
  size_t textBytes = kLoggedTextBytes;  // longest text kept whole (see kLoggedTextBytes)
  size_t totalBytes = kLogLineBytes;    // most bytes of the value's compact JSON
  std::string_view secret;              // replaced by "[secret]" in every text before it is cut
};

// A copy of value whose compact JSON takes at most bounds.totalBytes bytes:
// long texts are cut as kLoggedTextBytes describes; a list keeps the items
// that fit, in order; an object keeps its scalar members before its lists and
// objects, which then share what room is left. An object that lost anything
// this way, directly or in a list it holds, gets "truncated": true (an object
// inside keeps its own mark). A member whose name is longer than
// bounds.textBytes, or a number JSON cannot write, is left out. Nothing when
// not even an empty value of the kind (with its mark) fits.
std::optional<Json> boundedForLog(const Json& value, const LogBounds& bounds);

// Appends one line (ending in a line feed) to the log at path. First, when
// the file is not empty and the line would take it past rotateAtBytes, it
// becomes path's older generation (rotatedLogPath), replacing the one there.
// A new log is created for the user alone, and a log left readable by others
// is narrowed to the user on the first append of the process. Appends of all
// threads are serialised, so rotation neither loses nor interleaves lines.
// Failures are ignored: the log never changes an answer.
void appendLogLine(const std::string& path, std::string_view line, uint64_t rotateAtBytes = kLogRotateBytes);

// The entry, bounded to kLogLineBytes with the secret scrubbed, as one line
// appended to the log at path (appendLogLine). An entry that cannot be
// written as JSON is dropped.
void appendLogEntry(const std::string& path, const Json& entry, std::string_view secret,
                    uint64_t rotateAtBytes = kLogRotateBytes);

// Copy of a result map for the log: a "content" text over 1000 bytes is cut
// to its first 1000 bytes + "..."; every other text, list and object is
// bounded as boundedForLog describes, so the copy never grows with the result.
JsonMap shortenedResult(const JsonMap& result);

// The older generation of a log: ".1" before the file's extension
// ("tool-log.jsonl" -> "tool-log.1.jsonl"), or after a name without one.
std::string rotatedLogPath(const std::string& path);

}  // namespace havrel
