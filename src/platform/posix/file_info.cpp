// Kind, size, link count, mode and time of a path.
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_system.h"
#include "platform/posix/errors.h"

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

FileInfo infoFrom(const struct stat& st) {
  FileInfo info;
  info.isDirectory = S_ISDIR(st.st_mode);
  info.isRegular = S_ISREG(st.st_mode);
  info.size = static_cast<int64_t>(st.st_size);
  info.modeText = modeText(st.st_mode);
  info.modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  return info;
}

}  // namespace

Result<FileStatus> fileStatus(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail(pathError("stat", path, errno));
  FileStatus status;
  status.kind = S_ISREG(st.st_mode) ? FileKind::Regular : S_ISDIR(st.st_mode) ? FileKind::Folder : FileKind::Other;
  status.size = static_cast<uint64_t>(st.st_size);
  status.linkCount = S_ISDIR(st.st_mode) ? 1 : static_cast<uint64_t>(st.st_nlink);
  return status;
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

}  // namespace havrel::platform
