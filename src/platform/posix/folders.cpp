// Making folders and listing them.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_system.h"
#include "platform/posix/access_modes.h"
#include "platform/posix/errors.h"

namespace havrel::platform {
namespace {

EntryType typeFrom(unsigned char type) {
  switch (type) {
    case DT_DIR: return EntryType::Directory;
    case DT_REG: return EntryType::RegularFile;
    case DT_LNK: return EntryType::Symlink;
    case DT_UNKNOWN: return EntryType::Unknown;
    default: return EntryType::Other;
  }
}

}  // namespace

Status makeFolders(const std::string& path, Access access, const std::function<Status(const std::string&)>& created) {
  if (path.empty()) return fail(pathError("mkdir", "", ENOENT));
  // The common case, a folder that is already there, costs one stat rather
  // than a mkdir and a stat for every element of the path.
  if (struct stat st; ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  const mode_t mode = folderModeOf(access);
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string current = path.substr(0, next);
    pos = next + 1;
    if (current.empty()) continue;
    if (::mkdir(current.c_str(), mode) == 0) {
      if (!created) continue;
      if (auto done = created(current); !done) return done;
      continue;
    }
    int code = errno;
    if (code == EEXIST) {
      struct stat st;
      if (::stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      // Something other than a folder is in the way.
      return fail(pathError("mkdir", current, ENOTDIR));
    }
    return fail(pathError("mkdir", current, code));
  }
  return {};
}

Result<std::vector<FolderEntry>> listFolder(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return fail(pathError("open", path, errno));
  std::vector<FolderEntry> entries;
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (!entry) {
      int code = errno;
      ::closedir(dir);
      if (code != 0) return fail(pathError("readdirent", path, code));
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back(FolderEntry{std::string(name), typeFrom(entry->d_type)});
  }
  // std::string compares as unsigned bytes, so upper case sorts first.
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace havrel::platform
