#include "platform/windows/console_output.h"

#include <windows.h>

#include <climits>

#include "platform/windows/command_line.h"
#include "platform/windows/utf16.h"

namespace havrel::platform {
namespace {

// The OEM code page of the system. GetOEMCP() answers for this process,
// whose manifest may have made it UTF-8; the console a child gets follows
// the system's setting, which the registry holds.
UINT systemOemCodePage() {
  wchar_t value[16] = {};
  DWORD size = sizeof value;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", L"OEMCP", RRF_RT_REG_SZ,
                     nullptr, value, &size) == ERROR_SUCCESS) {
    UINT page = 0;
    for (const wchar_t* c = value; *c >= L'0' && *c <= L'9'; ++c) page = page * 10 + static_cast<UINT>(*c - L'0');
    if (page != 0 && ::IsValidCodePage(page)) return page;
  }
  return ::GetOEMCP();
}

}  // namespace

bool writesInConsoleCodePage(std::string_view program) {
  std::string name = programName(program);
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  return name == "cmd" || name == "powershell" || name == "cscript";
}

std::string oemToUtf8IfNeeded(std::string text) {
  if (text.empty() || text.size() > INT_MAX || isValidUtf8(text)) return text;
  static const UINT page = systemOemCodePage();
  if (page == CP_UTF8) return text;  // invalid UTF-8 stays as written; the answer marks it U+FFFD
  const int length = static_cast<int>(text.size());
  int need = ::MultiByteToWideChar(page, 0, text.data(), length, nullptr, 0);
  if (need <= 0) return text;
  std::wstring wide(static_cast<size_t>(need), L'\0');
  ::MultiByteToWideChar(page, 0, text.data(), length, wide.data(), need);
  return narrow(wide);
}

}  // namespace havrel::platform
