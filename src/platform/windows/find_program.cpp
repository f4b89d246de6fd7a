// Finding a program on the search path, as the command interpreter does.
#include <windows.h>

#include <vector>

#include "platform/process.h"
#include "platform/system.h"
#include "platform/windows/system_path.h"
#include "platform/windows/utf16.h"

namespace havrel::platform {
namespace {

bool namesAPlace(const std::string& name) {
  return name.find_first_of("\\/") != std::string::npos || (name.size() >= 2 && name[1] == ':');
}

// A list separated by semicolons; an item may be quoted to hold one.
std::vector<std::wstring> splitList(const std::wstring& list) {
  std::vector<std::wstring> out;
  std::wstring item;
  bool quoted = false;
  for (wchar_t c : list) {
    if (c == L'"') {
      quoted = !quoted;
    } else if (c == L';' && !quoted) {
      if (!item.empty()) out.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  if (!item.empty()) out.push_back(item);
  return out;
}

bool isProgramFile(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(longPathForm(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The search path's folders; the system folders when PATH is empty.
std::vector<std::wstring> searchFolders() {
  std::vector<std::wstring> folders = splitList(widen(environmentVariable("PATH")));
  if (folders.empty()) {
    wchar_t folder[MAX_PATH];
    UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (n > 0 && n < MAX_PATH) folders.emplace_back(folder, n);
    n = ::GetWindowsDirectoryW(folder, MAX_PATH);
    if (n > 0 && n < MAX_PATH) folders.emplace_back(folder, n);
  }
  return folders;
}

}  // namespace

Result<std::string> findProgram(const std::string& name) {
  if (name.empty()) return fail("start: empty program name");
  if (namesAPlace(name)) return name;
  const std::string notFound = "start \"" + name + "\": executable file not found in %PATH%";
  if (name.find('\0') != std::string::npos || !isValidUtf8(name)) return fail(notFound);
  const std::wstring wideName = widen(name);
  std::vector<std::wstring> extensions = splitList(widen(environmentVariable("PATHEXT")));
  if (extensions.empty()) extensions = {L".COM", L".EXE", L".BAT", L".CMD"};
  const bool hasExtension = name.find('.') != std::string::npos;
  // Folder by folder: the first folder holding the name, as written when it
  // has an extension or with one of PATHEXT, wins. The current folder is
  // searched only when PATH names it, so a project cannot plant a program
  // that the bridge would start in place of the system's.
  for (const std::wstring& folder : searchFolders()) {
    std::wstring base = folder;
    if (base.back() != L'\\' && base.back() != L'/') base += L'\\';
    base += wideName;
    if (hasExtension && isProgramFile(base)) return narrow(base);
    for (const std::wstring& extension : extensions) {
      if (extension.empty() || extension[0] != L'.') continue;
      if (isProgramFile(base + extension)) return narrow(base + extension);
    }
  }
  return fail(notFound);
}

}  // namespace havrel::platform
