#pragma once
// Moments written as text: RFC 3339 local times and millisecond stamps.
#include <cstdint>
#include <string>

namespace havrel {

// Current local time, RFC 3339 with whole seconds ("Z" for a zero offset).
std::string nowISO();

// The same form for any moment (seconds since the Unix epoch).
std::string localTimeText(int64_t secondsSinceEpoch);

// Milliseconds since the Unix epoch as decimal digits (file and id stamps).
std::string epochMillisecondsText();

}  // namespace havrel
