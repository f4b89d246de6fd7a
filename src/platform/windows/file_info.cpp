// Kind, size, link count, mode and time of a path.
#include <windows.h>

#include "platform/file_system.h"
#include "platform/windows/handle.h"
#include "platform/windows/reparse.h"
#include "platform/windows/system_path.h"
#include "platform/windows/win_error.h"

namespace havrel::platform {
namespace {

// What the system says about a path, in the terms both stat calls share.
struct PathFacts {
  DWORD attributes = 0;
  DWORD reparseTag = 0;
  DWORD fileType = FILE_TYPE_DISK;  // FILE_TYPE_CHAR for NUL or CON, FILE_TYPE_PIPE for a pipe
  uint64_t size = 0;
  uint64_t links = 1;  // names of the file, where the handle told
  FILETIME modified{};
};

uint64_t sizeOf(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

// FILETIME counts 100 ns steps since 1601; whole seconds since 1970, rounded
// down also before 1970.
int64_t unixSeconds(const FILETIME& time) {
  constexpr int64_t kEpochDifference = 116444736000000000;  // 1601 to 1970 in 100 ns steps
  const int64_t ticks = static_cast<int64_t>(sizeOf(time.dwHighDateTime, time.dwLowDateTime)) - kEpochDifference;
  int64_t seconds = ticks / 10000000;
  if (ticks % 10000000 < 0) --seconds;
  return seconds;
}

Result<PathFacts> factsFromAttributes(std::string_view op, const std::string& path, const std::wstring& wide) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
    return fail(winFileError(op, path, ::GetLastError()));
  PathFacts facts;
  facts.attributes = data.dwFileAttributes;
  facts.size = sizeOf(data.nFileSizeHigh, data.nFileSizeLow);
  facts.modified = data.ftLastWriteTime;
  return facts;
}

// Facts of what the path leads to, links followed.
Result<PathFacts> followingFacts(const std::string& path) {
  auto wide = systemPath("stat", path);
  if (!wide) return fail(wide.error());
  // No access asked for: this opens files that others hold exclusively, and
  // with backup semantics folders too.
  UniqueHandle file(::CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) {
    DWORD code = ::GetLastError();
    // A few system files (the page file) cannot be opened at all; their
    // attributes still answer, and they are never links.
    if (code == ERROR_SHARING_VIOLATION) {
      auto facts = factsFromAttributes("stat", path, *wide);
      if (facts && !(facts->attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return facts;
    }
    return fail(winFileError("stat", path, code));
  }
  PathFacts facts;
  facts.fileType = ::GetFileType(file.get());
  if (facts.fileType != FILE_TYPE_DISK) return facts;  // a device or pipe has no more to tell
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.get(), &info)) return fail(winFileError("stat", path, ::GetLastError()));
  facts.attributes = info.dwFileAttributes;
  facts.size = sizeOf(info.nFileSizeHigh, info.nFileSizeLow);
  facts.links = info.nNumberOfLinks > 0 ? info.nNumberOfLinks : 1;
  facts.modified = info.ftLastWriteTime;
  return facts;
}

// Facts of the entry itself: a link is reported as a link.
Result<PathFacts> entryFacts(const std::string& path) {
  auto wide = systemPath("lstat", path);
  if (!wide) return fail(wide.error());
  auto facts = factsFromAttributes("lstat", path, *wide);
  if (!facts || !(facts->attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return facts;
  // Only the folder listing tells the kind of reparse point.
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileExW(wide->c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search != INVALID_HANDLE_VALUE) {
    facts->reparseTag = found.dwReserved0;
    ::FindClose(search);
  }
  return facts;
}

bool isLink(const PathFacts& facts) { return isLinkReparsePoint(facts.attributes, facts.reparseTag); }
bool isFolder(const PathFacts& facts) { return !isLink(facts) && (facts.attributes & FILE_ATTRIBUTE_DIRECTORY); }
bool isRegular(const PathFacts& facts) {
  return !isLink(facts) && !(facts.attributes & FILE_ATTRIBUTE_DIRECTORY) && facts.fileType == FILE_TYPE_DISK;
}

// The type letters of "dalTLDpSugct?" that apply, then the permissions
// Windows can express: everyone may write unless the file is read-only, and
// folders may be entered.
std::string modeText(const PathFacts& facts) {
  std::string out;
  if (isLink(facts)) {
    out = "L";
  } else if (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) {
    out = "d";
  } else if (facts.fileType == FILE_TYPE_CHAR) {
    out = "Dc";
  } else if (facts.fileType == FILE_TYPE_PIPE) {
    out = "p";
  } else {
    out = "-";
  }
  const bool readOnly = (facts.attributes & FILE_ATTRIBUTE_READONLY) != 0;
  const bool enter = isFolder(facts);
  for (int i = 0; i < 3; ++i) {
    out += 'r';
    out += readOnly ? '-' : 'w';
    out += enter ? 'x' : '-';
  }
  return out;
}

FileInfo infoFrom(const PathFacts& facts) {
  FileInfo info;
  info.isDirectory = isFolder(facts);
  info.isRegular = isRegular(facts);
  info.size = static_cast<int64_t>(facts.size);
  info.modeText = modeText(facts);
  info.modifiedSeconds = facts.fileType == FILE_TYPE_DISK ? unixSeconds(facts.modified) : 0;
  return info;
}

}  // namespace

Result<FileStatus> fileStatus(const std::string& path) {
  auto facts = followingFacts(path);
  if (!facts) return fail(facts.error());
  FileStatus status;
  status.kind = isRegular(*facts) ? FileKind::Regular : isFolder(*facts) ? FileKind::Folder : FileKind::Other;
  status.size = facts->size;
  status.linkCount = isFolder(*facts) ? 1 : facts->links;
  return status;
}

Result<FileInfo> pathInfo(const std::string& path) {
  auto facts = followingFacts(path);
  if (!facts) return fail(facts.error());
  return infoFrom(*facts);
}

Result<FileInfo> entryInfo(const std::string& path) {
  auto facts = entryFacts(path);
  if (!facts) return fail(facts.error());
  return infoFrom(*facts);
}

}  // namespace havrel::platform
