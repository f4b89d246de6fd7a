#include "core/time_text.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/system.h"

namespace havrel {

std::string epochMillisecondsText() {
  using namespace std::chrono;
  return std::to_string(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::string nowISO() { return localTimeText(static_cast<int64_t>(std::time(nullptr))); }

std::string localTimeText(int64_t secondsSinceEpoch) {
  const platform::LocalTime t = platform::localTime(secondsSinceEpoch);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  std::string out = buf;
  long offset = t.utcOffsetSeconds;
  if (offset == 0) return out + "Z";
  char sign = offset < 0 ? '-' : '+';
  offset = offset < 0 ? -offset : offset;
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, offset / 3600, (offset % 3600) / 60);
  return out + buf;
}

}  // namespace havrel
