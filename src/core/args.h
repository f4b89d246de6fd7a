#pragma once
// Lenient readers of tool arguments and small shared text helpers. A value of
// the wrong kind gives the fallback, never an error.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace havrel {

// The value under key, or a null value when absent.
const Json& arg(const JsonMap& args, std::string_view key);

// Text unchanged; a double in shortest plain positional form (no exponent);
// a boolean as "true"/"false"; anything else empty text.
std::string stringValue(const Json& value);

// stringValue when it is non-empty after trimming (returned untrimmed), else
// the fallback.
std::string defaultString(const Json& value, std::string_view fallback);

// An integer unchanged; a double truncated toward zero; text that is an
// optional sign and base-10 digits within 64 bits; else the fallback.
int64_t intValue(const Json& value, int64_t fallback);

// True only for the JSON boolean true.
bool boolValue(const Json& value);

bool hasKey(const JsonMap& args, std::string_view key);

int64_t clamp(int64_t value, int64_t low, int64_t high);

// The text when at most maximum bytes, else its first maximum bytes + "\n...".
std::string truncate(std::string_view text, size_t maximum);

// Current local time, RFC 3339 with whole seconds ("Z" for a zero offset).
std::string nowISO();

// Milliseconds since the Unix epoch as decimal digits (file and id stamps).
std::string epochMillisecondsText();
// The same form for any moment (seconds since the Unix epoch).
std::string localTimeText(int64_t secondsSinceEpoch);

// Lines of a text: CR LF becomes LF, one final LF is dropped, empty text
// gives no lines.
std::vector<std::string> splitDiffLines(std::string_view text);

// Surrounding white space removed (space, tab, CR, LF, VT, FF).
std::string_view trimSpace(std::string_view text);

// The pieces of a comma-separated list, each trimmed; empty pieces left out.
std::vector<std::string_view> commaSeparated(std::string_view text);

std::string asciiLower(std::string_view text);

}  // namespace havrel
