// A stand-in for a Windows program the bridge starts (powershell.exe,
// cscript.exe): put first on the search path, it records how it was started
// and answers as told, so a test can check the exact command line the bridge
// handed over. Wine's own powershell.exe does nothing and prints nothing.
//
// HAVREL_STAND_IN_LOG     file to append one JSON line to: {"program",
//                         "commandLine", "argv"}
// HAVREL_STAND_IN_STDOUT  text to print on standard output
// HAVREL_STAND_IN_EXIT    exit code (default 0)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::wstring variable(const wchar_t* name) {
  wchar_t buf[32768];
  DWORD n = GetEnvironmentVariableW(name, buf, 32768);
  return n > 0 && n < 32768 ? std::wstring(buf, n) : std::wstring();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring log = variable(L"HAVREL_STAND_IN_LOG");
  if (!log.empty()) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::string line = "{\"program\": " + jsonString(utf8(self)) +
                       ", \"commandLine\": " + jsonString(utf8(GetCommandLineW())) + ", \"argv\": [";
    for (int i = 0; i < argc; ++i) line += (i ? ", " : "") + jsonString(utf8(argv[i]));
    line += "]}\n";
    HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
      CloseHandle(file);
    }
  }
  std::string out = utf8(variable(L"HAVREL_STAND_IN_STDOUT").c_str());
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::wstring code = variable(L"HAVREL_STAND_IN_EXIT");
  return code.empty() ? 0 : _wtoi(code.c_str());
}
