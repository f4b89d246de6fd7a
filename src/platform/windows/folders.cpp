// Making folders and listing them.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/file_system.h"
#include "platform/windows/access_control.h"
#include "platform/windows/reparse.h"
#include "platform/windows/system_path.h"
#include "platform/windows/utf16.h"
#include "platform/windows/win_error.h"

namespace havrel::platform {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The end of the path element that starts at i.
size_t elementEnd(std::string_view path, size_t i) {
  while (i < path.size() && !isSeparator(path[i])) ++i;
  return i;
}

// Length of the leading part of path that names a volume and cannot be
// made: "C:\", "\\server\share\", "\\?\C:\", "\\?\UNC\server\share\", "\";
// 0 for a relative path.
size_t volumeLength(std::string_view path) {
  const size_t n = path.size();
  auto past = [&](size_t end) { return end < n ? end + 1 : end; };
  if (n >= 4 && isSeparator(path[0]) && isSeparator(path[1]) && (path[2] == '?' || path[2] == '.') &&
      isSeparator(path[3])) {
    std::string_view kind = path.substr(4, 4);
    if (kind.size() == 4 && (kind[0] == 'U' || kind[0] == 'u') && (kind[1] == 'N' || kind[1] == 'n') &&
        (kind[2] == 'C' || kind[2] == 'c') && isSeparator(kind[3])) {
      size_t server = elementEnd(path, 8);
      return past(elementEnd(path, past(server)));
    }
    return past(elementEnd(path, 4));  // "C:" or "Volume{...}"
  }
  if (n >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    size_t server = elementEnd(path, 2);
    return past(elementEnd(path, past(server)));
  }
  if (n >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    return n > 2 && isSeparator(path[2]) ? 3 : 2;
  if (n >= 1 && isSeparator(path[0])) return 1;
  return 0;
}

enum class Presence { Folder, OtherThing, Missing, Unknown };

Presence presenceOf(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES)
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Presence::Folder : Presence::OtherThing;
  return fileErrorKindOf(::GetLastError()) == FileErrorKind::NotFound ? Presence::Missing : Presence::Unknown;
}

}  // namespace

Status makeFolders(const std::string& path, Access access, const std::function<Status(const std::string&)>& created) {
  if (path.empty()) return fail(winFileError("mkdir", "", ERROR_PATH_NOT_FOUND));
  auto whole = systemPath("mkdir", path);
  if (!whole) return fail(whole.error());
  // The common case, a folder that is already there, costs one call.
  Presence presence = presenceOf(*whole);
  if (presence == Presence::Folder) return {};

  // The ends of the path's prefixes below the volume, innermost last.
  std::vector<size_t> ends;
  for (size_t i = volumeLength(path); i < path.size();) {
    size_t end = elementEnd(path, i);
    if (end > i) ends.push_back(end);
    i = end + 1;
  }
  if (ends.empty()) return fail(winFileError("mkdir", path, presence == Presence::OtherThing ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND));
  // Walk up to the innermost prefix that exists (or cannot be looked at),
  // then make the rest downwards.
  size_t first = ends.size();
  while (first > 0) {
    if (first != ends.size()) {
      auto wide = systemPath("mkdir", path.substr(0, ends[first - 1]));
      if (!wide) return fail(wide.error());
      presence = presenceOf(*wide);
    }
    if (presence == Presence::Folder) break;
    if (presence == Presence::OtherThing) return fail(winFileError("mkdir", path.substr(0, ends[first - 1]), ERROR_DIRECTORY));
    if (presence == Presence::Unknown) break;
    --first;
  }
  if (presence == Presence::Unknown) --first;  // try to make that one; its error tells why not

  auto security = creationSecurity(access, true);
  if (!security) return fail(security.error());
  for (size_t k = first; k < ends.size(); ++k) {
    const std::string current = path.substr(0, ends[k]);
    auto wide = systemPath("mkdir", current);
    if (!wide) return fail(wide.error());
    if (::CreateDirectoryW(wide->c_str(), *security)) {
      if (!created) continue;
      if (auto done = created(current); !done) return done;
      continue;
    }
    DWORD code = ::GetLastError();
    Presence now = presenceOf(*wide);
    if (now == Presence::Folder) continue;  // made meanwhile, or a volume root that refuses creation
    if (now == Presence::OtherThing) return fail(winFileError("mkdir", current, ERROR_DIRECTORY));
    return fail(winFileError("mkdir", current, code));
  }
  return {};
}

Result<std::vector<FolderEntry>> listFolder(const std::string& path) {
  const bool endsInSeparator = !path.empty() && isSeparator(path.back());
  auto pattern = systemPath("open", path, endsInSeparator ? L"*" : L"\\*");
  if (!pattern) return fail(pattern.error());
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
  std::vector<FolderEntry> entries;
  if (search == INVALID_HANDLE_VALUE) {
    DWORD code = ::GetLastError();
    auto folder = systemPath("open", path);
    Presence presence = folder ? presenceOf(*folder) : Presence::Unknown;
    // "Nothing matched" in a folder that exists: an empty volume root.
    if (code == ERROR_FILE_NOT_FOUND && presence == Presence::Folder) return entries;
    if (presence == Presence::OtherThing) code = ERROR_DIRECTORY;
    return fail(winFileError("open", path, code));
  }
  do {
    std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    EntryType type = EntryType::RegularFile;
    if (isLinkReparsePoint(found.dwFileAttributes, found.dwReserved0)) {
      type = EntryType::Symlink;
    } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      type = EntryType::Directory;
    }
    entries.push_back(FolderEntry{narrow(name), type});
  } while (::FindNextFileW(search, &found));
  DWORD code = ::GetLastError();
  ::FindClose(search);
  if (code != ERROR_NO_MORE_FILES) return fail(winFileError("readdirent", path, code));
  // std::string compares as unsigned bytes, so upper case sorts first.
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace havrel::platform
