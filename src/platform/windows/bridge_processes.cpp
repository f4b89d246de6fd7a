// Other bridge processes, from the system's process snapshot.
#include "platform/bridge_processes.h"

#include <windows.h>
#include <tlhelp32.h>

#include "platform/windows/handle.h"
#include "platform/windows/win_error.h"

namespace havrel::platform {
namespace {

constexpr wchar_t kExecutableName[] = L"havrel-bridge.exe";

}  // namespace

Result<std::vector<int>> otherBridgeProcesses(int ownPid) {
  UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return fail("tasklist failed: " + systemErrorText(::GetLastError()));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  std::vector<int> ids;
  BOOL more = ::Process32FirstW(snapshot.get(), &entry);
  if (!more && ::GetLastError() != ERROR_NO_MORE_FILES) return fail("tasklist failed: " + systemErrorText(::GetLastError()));
  for (; more; more = ::Process32NextW(snapshot.get(), &entry)) {
    const int id = static_cast<int>(entry.th32ProcessID);
    if (id == ownPid || id <= 0) continue;
    // The image name as the process lister shows it, compared without
    // letter case as Windows compares file names.
    if (::CompareStringOrdinal(entry.szExeFile, -1, kExecutableName, -1, TRUE) == CSTR_EQUAL) ids.push_back(id);
  }
  return ids;
}

Status killProcess(int pid) {
  UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid)));
  if (!process) return fail(systemErrorText(::GetLastError()));
  if (!::TerminateProcess(process.get(), 1)) return fail(systemErrorText(::GetLastError()));
  return {};
}

}  // namespace havrel::platform
