#include "platform/file_info.h"

#include "core/args.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/posix/path_error.h"

namespace havrel::platform {
namespace {

// Positions in the type-letter text "dalTLDpSugct?".
enum TypeLetter { kDir, kAppend, kExclusive, kTemporary, kSymlink, kDevice, kPipe, kSocket, kSetuid, kSetgid,
                  kCharDevice, kSticky, kIrregular, kLetterCount };

std::string modeText(mode_t mode) {
  bool set[kLetterCount] = {};
  switch (mode & S_IFMT) {
    case S_IFDIR: set[kDir] = true; break;
    case S_IFLNK: set[kSymlink] = true; break;
    case S_IFBLK: set[kDevice] = true; break;
    case S_IFCHR: set[kDevice] = set[kCharDevice] = true; break;
    case S_IFIFO: set[kPipe] = true; break;
    case S_IFSOCK: set[kSocket] = true; break;
    case S_IFREG: break;
    default: set[kIrregular] = true; break;
  }
  set[kSetuid] = (mode & S_ISUID) != 0;
  set[kSetgid] = (mode & S_ISGID) != 0;
  set[kSticky] = (mode & S_ISVTX) != 0;
  static constexpr char kLetters[] = "dalTLDpSugct?";
  std::string out;
  for (int i = 0; i < kLetterCount; ++i)
    if (set[i]) out.push_back(kLetters[i]);
  if (out.empty()) out.push_back('-');
  static constexpr char kPermissions[] = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i) out.push_back((mode & (1u << (8 - i))) ? kPermissions[i] : '-');
  return out;
}

std::string timeText(const struct timespec& when) { return localTimeText(static_cast<int64_t>(when.tv_sec)); }

FileInfo infoFrom(const struct stat& st) {
  FileInfo info;
  info.isDirectory = S_ISDIR(st.st_mode);
  info.isRegular = S_ISREG(st.st_mode);
  info.size = static_cast<int64_t>(st.st_size);
  info.modeText = modeText(st.st_mode);
  info.modifiedText = timeText(st.st_mtim);
  return info;
}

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

Result<FileInfo> pathInfo(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail(pathError("stat", path, errno));
  return infoFrom(st);
}

Result<FileInfo> entryInfo(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return fail(pathError("lstat", path, errno));
  return infoFrom(st);
}

std::string childPath(std::string_view folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out.append(folder);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

std::string_view finalElement(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return path;
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string parentFolder(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

char pathSeparator() { return '/'; }

bool entryIsFolder(const FolderEntry& entry, const std::string& path) {
  if (entry.type != EntryType::Unknown) return entry.type == EntryType::Directory;
  auto info = entryInfo(path);
  return info && info->isDirectory;
}

}  // namespace havrel::platform
