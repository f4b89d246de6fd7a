#include "platform/bridge_processes.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "platform/posix/errors.h"

namespace havrel::platform {
namespace {

constexpr std::string_view kExecutableName = "havrel-bridge";

// The file name of the process's executable; empty when it cannot be read
// (another user's process, a kernel thread, a process that just ended).
std::string executableName(const std::string& procEntry) {
  char target[4096];
  ssize_t n = ::readlink((procEntry + "/exe").c_str(), target, sizeof target - 1);
  if (n <= 0) return "";
  std::string_view path(target, static_cast<size_t>(n));
  // A binary replaced on disk while running still counts as the bridge.
  constexpr std::string_view deleted = " (deleted)";
  if (path.ends_with(deleted)) path.remove_suffix(deleted.size());
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

Result<std::vector<int>> otherBridgeProcesses(int ownPid) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return fail("tasklist failed: open /proc: " + systemErrorText(errno));
  std::vector<int> ids;
  while (dirent* entry = ::readdir(proc)) {
    std::string_view name = entry->d_name;
    int id = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), id);
    if (ec != std::errc() || end != name.data() + name.size() || id <= 0) continue;
    ids.push_back(id);
  }
  ::closedir(proc);
  std::sort(ids.begin(), ids.end());

  const uid_t user = ::getuid();
  std::vector<int> bridges;
  for (int id : ids) {
    if (id == ownPid) continue;
    std::string entry = "/proc/" + std::to_string(id);
    struct stat st;
    if (::stat(entry.c_str(), &st) != 0 || st.st_uid != user) continue;
    if (executableName(entry) == kExecutableName) bridges.push_back(id);
  }
  return bridges;
}

Status killProcess(int pid) {
  if (::kill(pid, SIGKILL) != 0) return fail(systemErrorText(errno));
  return {};
}

}  // namespace havrel::platform
