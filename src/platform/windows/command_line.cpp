#include "platform/windows/command_line.h"

#include <string_view>

#include "platform/windows_texts/windows_command_line.h"

namespace havrel::platform {
namespace {

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The position of "/c" when argv runs one command through cmd.exe with /s:
// "/c" is the last but one argument and "/s" comes before it.
size_t commandSwitchOf(const std::vector<std::string>& argv) {
  if (argv.size() < 3) return 0;
  const std::string name = programName(argv[0]);
  if (name != "cmd.exe" && name != "cmd") return 0;
  const size_t c = argv.size() - 2;
  if (lowerAscii(argv[c]) != "/c") return 0;
  for (size_t i = 1; i < c; ++i)
    if (lowerAscii(argv[i]) == "/s") return c;
  return 0;
}

}  // namespace

std::string programName(std::string_view program) {
  size_t cut = program.find_last_of("\\/:");
  return lowerAscii(cut == std::string_view::npos ? program : program.substr(cut + 1));
}

std::string processCommandLine(const std::vector<std::string>& argv) {
  const size_t c = commandSwitchOf(argv);
  if (c == 0) return windowsCommandLine(argv);
  std::vector<std::string> before(argv.begin(), argv.begin() + static_cast<std::ptrdiff_t>(c) + 1);
  return windowsCommandLine(before) + " \"" + argv.back() + "\"";
}

Status checkBatchArguments(const std::string& program, const std::vector<std::string>& argv) {
  const std::string name = programName(program);
  if (!name.ends_with(".bat") && !name.ends_with(".cmd")) return {};
  for (size_t i = 1; i < argv.size(); ++i) {
    if (argv[i].find_first_of("%!^&|<>()\"\r\n") != std::string::npos)
      return fail("start " + program + ": the batch file's argument " + std::to_string(i) +
                  " holds a character the command interpreter would act on");
  }
  return {};
}

}  // namespace havrel::platform
