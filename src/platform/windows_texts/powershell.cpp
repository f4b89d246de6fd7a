#include "platform/windows_texts/powershell.h"

namespace havrel::platform {

std::string powershellEscapeQuotes(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  for (size_t i = 0; i < value.size(); ++i) {
    // U+2018 to U+201B are E2 80 98 to E2 80 9B in UTF-8.
    if (value[i] == '\'') {
      out += "''";
    } else if (value.substr(i, 2) == "\xE2\x80" && i + 2 < value.size() &&
               static_cast<unsigned char>(value[i + 2]) >= 0x98 && static_cast<unsigned char>(value[i + 2]) <= 0x9B) {
      out.append(value.substr(i, 3));
      out.append(value.substr(i, 3));
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

std::string powershellQuote(std::string_view value) { return "'" + powershellEscapeQuotes(value) + "'"; }

std::vector<std::string> powershellCommandArgv(const std::string& command) {
  return {"powershell.exe", "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command", command};
}

std::vector<std::string> powershellScriptArgv(const std::string& scriptPath) {
  return {"powershell.exe", "-NoProfile", "-ExecutionPolicy", "Bypass", "-STA", "-WindowStyle", "Normal", "-File",
          scriptPath};
}

std::vector<std::string> commandInterpreterArgv(const std::string& command) {
  return {"cmd.exe", "/d", "/s", "/c", command};
}

}  // namespace havrel::platform
