/*
 * Covers the environment, the user's folders, the working folder, the open-file limit and local
 * time on POSIX. raiseOpenFileLimit records the soft limit before raising it, and
 * restoreStartingOpenFileLimit puts it back in a child between fork and exec; both use file-scope
 * state written once at start.
 */
#include "platform/system.h"

#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/paths.h"
#include "platform/posix/errors.h"
#include "platform/posix/open_file_limit.h"

namespace havrel::platform {

std::string environmentVariable(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

Result<std::string> homeFolder() {
  // A non-empty HOME wins even if it names no existing folder; the password database is asked only
  // when HOME is unset or empty.
  std::string home = environmentVariable("HOME");
  if (!home.empty()) return home;
  struct passwd pw;
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return std::string(found->pw_dir);
  return fail("user: home directory is not known");
}

std::string defaultDataFolder(const std::string& home) {
  std::string xdg = environmentVariable("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored. For example, "/data" gives "/data/LocalHavrel"; otherwise
  // the result is "<home>/.local/share/LocalHavrel".
  if (!xdg.empty() && xdg[0] == '/') return joinPath(xdg, "LocalHavrel");
  return joinPath(joinPath(joinPath(home, ".local"), "share"), "LocalHavrel");
}

Result<std::string> workingFolder() {
  std::vector<char> buf(4096);
  // getcwd fails with ERANGE when the path does not fit, so the buffer doubles (4096, 8192, …)
  // until it does.
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return fail("getwd: " + systemErrorText(errno));
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

int currentProcessId() { return static_cast<int>(getpid()); }

namespace {
// Written once at start, before any thread or child exists.
rlimit startingOpenFileLimit{};
bool openFileLimitRaised = false;
}  // namespace

void raiseOpenFileLimit() {
  rlimit limit{};
  // Nothing to do when the soft limit already equals the hard one; the flag stays false, and
  // children keep the same limit.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  const rlimit starting = limit;
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  // Recorded only after setrlimit succeeds, so restore acts only when a raise really took effect.
  startingOpenFileLimit = starting;
  openFileLimitRaised = true;
}

void restoreStartingOpenFileLimit() {
  if (openFileLimitRaised) (void)setrlimit(RLIMIT_NOFILE, &startingOpenFileLimit);
}

LocalTime localTime(int64_t secondsSinceEpoch) {
  std::time_t when = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  // A moment beyond the calendar's range leaves the fields as they are.
  localtime_r(&when, &local);
  LocalTime t;
  // tm_year counts from 1900; the sum is widened and clamped so a far-future year cannot overflow
  // int.
  const long long year = static_cast<long long>(local.tm_year) + 1900;
  t.year = year > INT_MAX ? INT_MAX : static_cast<int>(year);
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  t.utcOffsetSeconds = static_cast<int>(local.tm_gmtoff);
  return t;
}

}  // namespace havrel::platform
