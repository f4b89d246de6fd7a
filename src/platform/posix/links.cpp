// Where a path's symbolic links lead, read one link at a time so that a
// dangling link still names the file a write through it would create.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system.h"
#include "platform/posix/errors.h"

namespace havrel::platform {
namespace {

// As many links as the kernel follows before it reports a loop.
constexpr int kMaxLinkHops = 40;

Result<std::string> linkText(const std::string& link, size_t sizeHint) {
  std::string text(sizeHint > 0 ? sizeHint : PATH_MAX, '\0');
  for (;;) {
    ssize_t n = ::readlink(link.c_str(), text.data(), text.size());
    if (n < 0) return fail(pathError("readlink", link, errno));
    // A full buffer may mean the text was cut: the link changed meanwhile.
    if (static_cast<size_t>(n) < text.size()) {
      text.resize(static_cast<size_t>(n));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

// Everything before the last separator: the folder holding the link.
std::string folderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

Result<std::string> followLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0) {
      // Nothing there yet: this is the name a write creates.
      if (errno == ENOENT) return current;
      return fail(pathError("lstat", current, errno));
    }
    if (!S_ISLNK(st.st_mode)) return current;
    auto text = linkText(current, static_cast<size_t>(st.st_size) + 1);
    if (!text) return fail(text.error());
    if (text->empty()) return fail(pathError("readlink", current, ENOENT));
    current = text->front() == '/' ? *text : folderOf(current) + "/" + *text;
  }
  return fail(pathError("open", path, ELOOP));
}

}  // namespace havrel::platform
