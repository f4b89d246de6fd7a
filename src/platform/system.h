#pragma once
// What the bridge asks of the operating system about itself and its user.
// Texts are UTF-8.
#include <cstdint>
#include <optional>
#include <string>

#include "core/error.h"

namespace havrel::platform {

// The variable's value, or empty text when unset.
std::string environmentVariable(const char* name);
// Sets the variable for this process and the children it starts; nullopt
// removes it.
void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value);

// The user's home folder. POSIX: HOME, else the password database. Windows:
// USERPROFILE, else the profile folder the system reports.
Result<std::string> homeFolder();

// Where the bridge keeps its files when LOCAL_HAVREL_DATA is not set.
// Windows: home\AppData\Roaming\LocalHavrel. Elsewhere:
// $XDG_DATA_HOME/LocalHavrel, else home/.local/share/LocalHavrel.
std::string defaultDataFolder(const std::string& home);

// The process's current working folder.
Result<std::string> workingFolder();

int currentProcessId();

// Lets this process open as many descriptors as it is allowed to: each
// connection holds one. POSIX: raises the soft RLIMIT_NOFILE to the hard
// limit (best effort; it stays as it was when that fails). Windows: nothing
// to raise.
void raiseOpenFileLimit();

// A moment in the local time zone.
struct LocalTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int utcOffsetSeconds = 0;  // east of UTC is positive
};
LocalTime localTime(int64_t secondsSinceEpoch);

}  // namespace havrel::platform
