#pragma once
// Lenient readers of tool arguments. A value of the wrong kind gives the
// fallback, never an error.
#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace havrel
