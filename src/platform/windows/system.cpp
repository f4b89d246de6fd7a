// The bridge's own process and its user: environment, folders, process id,
// local time.
#include "platform/system.h"

#include <windows.h>
#include <shlobj.h>

#include <ctime>
#include <vector>

#include "platform/paths.h"
#include "platform/windows/utf16.h"
#include "platform/windows/win_error.h"

namespace havrel::platform {
namespace {

// The days since 1970-01-01 as a proleptic Gregorian date.
void civilFromDays(int64_t days, LocalTime& t) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  t.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  t.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  t.year = static_cast<int>(yearOfEra + era * 400 + (t.month <= 2 ? 1 : 0));
}

// UTC, for moments the C library's local time cannot express (before 1970,
// after 3000).
LocalTime utcTime(int64_t seconds) {
  LocalTime t;
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  civilFromDays(days, t);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

}  // namespace

std::string environmentVariable(const char* name) {
  const std::wstring wideName = widen(name);
  std::vector<wchar_t> buffer(256);
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    DWORD n = ::GetEnvironmentVariableW(wideName.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return "";  // unset (ERROR_ENVVAR_NOT_FOUND) or empty
    if (n < buffer.size()) return narrow(std::wstring_view(buffer.data(), n));
    buffer.resize(n);  // n counts the closing NUL when the buffer was too small
  }
}

void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wideName = widen(name);
  if (value) {
    const std::wstring wideValue = widen(*value);
    ::SetEnvironmentVariableW(wideName.c_str(), wideValue.c_str());
  } else {
    ::SetEnvironmentVariableW(wideName.c_str(), nullptr);
  }
}

Result<std::string> homeFolder() {
  std::string home = environmentVariable("USERPROFILE");
  if (!home.empty()) return home;
  wchar_t profile[MAX_PATH];
  if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile)) && profile[0])
    return narrow(profile);
  return fail("user: home directory is not known");
}

std::string defaultDataFolder(const std::string& home) {
  return joinPath(joinPath(joinPath(home, "AppData"), "Roaming"), "LocalHavrel");
}

Result<std::string> workingFolder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return fail("getwd: " + systemErrorText(::GetLastError()));
    if (n < buffer.size()) return narrow(std::wstring_view(buffer.data(), n));
    buffer.resize(n);
  }
}

int currentProcessId() { return static_cast<int>(::GetCurrentProcessId()); }

// Sockets are not counted against a per-process descriptor limit here.
void raiseOpenFileLimit() {}

LocalTime localTime(int64_t secondsSinceEpoch) {
  const __time64_t when = static_cast<__time64_t>(secondsSinceEpoch);
  std::tm local{};
  if (_localtime64_s(&local, &when) != 0) return utcTime(secondsSinceEpoch);
  LocalTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  // The local fields read as if they were UTC, less the moment itself.
  std::tm copy = local;
  const __time64_t asUtc = _mkgmtime64(&copy);
  t.utcOffsetSeconds = asUtc == -1 ? 0 : static_cast<int>(asUtc - when);
  return t;
}

}  // namespace havrel::platform
