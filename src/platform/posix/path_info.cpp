/*
 * Lists folders, reads file prefixes and finds a path's parent by string rules alone. Each failing
 * system call becomes an error naming the step, the path and the system text; errors built here
 * carry no not-found mark.
 */
#include "platform/path_info.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/system.h"

namespace havrel::platform {
namespace {

Error pathError(const char* op, const std::string& path, int code) {
  return makeError(std::string(op) + " " + path + ": " + systemErrorText(code));
}

}  // namespace

// For example, "a/b/c" gives "a/b", "/x" gives "/" and "name" gives "."; a trailing slash is not
// stripped, so "a/b/" gives "a/b".
std::string parentFolder(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Result<std::vector<std::string>> folderEntryNames(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return fail(pathError("open", path, errno));
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on failure; clearing errno first is the only way to
    // tell them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      int code = errno;
      ::closedir(dir);
      if (code != 0) return fail(pathError("readdirent", path, code));
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  // Sorted, because readdir returns entries in no fixed order.
  std::sort(names.begin(), names.end());
  return names;
}

Result<std::string> readFilePrefix(const std::string& path, size_t maxBytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(pathError("open", path, errno));
  std::string out;
  char buf[65536];
  while (out.size() < maxBytes) {
    // Never asks for more than the remaining room, so the result stays within maxBytes; a maxBytes
    // of zero opens the file and returns an empty string without reading.
    size_t want = std::min(sizeof buf, maxBytes - out.size());
    ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      ::close(fd);
      return fail(pathError("read", path, code));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace havrel::platform
