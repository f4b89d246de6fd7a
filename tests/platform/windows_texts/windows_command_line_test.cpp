#include "platform/windows_texts/windows_command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows_texts/powershell.h"

namespace havrel::platform {
namespace {

// The usual Windows splitting of a command line into arguments, written
// from its rules: blanks separate arguments outside quotes; 2n backslashes
// before a quote give n backslashes and the quote opens or closes; 2n+1
// give n backslashes and a literal quote; other backslashes are literal.
std::vector<std::string> splitWindowsCommandLine(const std::string& line) {
  std::vector<std::string> args;
  std::string current;
  bool inArg = false, quoted = false;
  for (size_t i = 0; i < line.size();) {
    char c = line[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inArg) args.push_back(current);
      current.clear();
      inArg = false;
      ++i;
      continue;
    }
    inArg = true;
    if (c == '\\') {
      size_t n = 0;
      while (i < line.size() && line[i] == '\\') ++n, ++i;
      if (i < line.size() && line[i] == '"') {
        current.append(n / 2, '\\');
        if (n % 2) {
          current += '"';
          ++i;
        }
      } else {
        current.append(n, '\\');
      }
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    current += c;
    ++i;
  }
  if (inArg) args.push_back(current);
  return args;
}

TEST(WindowsCommandLine, QuotesEachArgumentSoSplittingGivesItBack) {
  struct Case {
    std::string arg;
    std::string quoted;
  } cases[] = {
      {"", R"("")"},
      {"plain", "plain"},
      {"two words", R"("two words")"},
      {"tab\there", "\"tab\there\""},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a"b)", R"(a\"b)"},
      {R"(C:\dir\)", R"(C:\dir\)"},
      {R"(C:\my dir\)", R"("C:\my dir\\")"},
      {R"(x\"y)", R"(x\\\"y)"},
      {R"(a\\"b c)", R"("a\\\\\"b c")"},
      {R"(\\server\share)", R"(\\server\share)"},
      {"100%", "100%"},
      {"\xe4\xbd\xa0\xe5\xa5\xbd", "\xe4\xbd\xa0\xe5\xa5\xbd"},
  };
  std::vector<std::string> all;
  for (const auto& c : cases) {
    EXPECT_EQ(windowsQuoteArgument(c.arg), c.quoted) << c.arg;
    EXPECT_EQ(splitWindowsCommandLine(windowsQuoteArgument(c.arg)), std::vector<std::string>{c.arg}) << c.arg;
    all.push_back(c.arg);
  }
  EXPECT_EQ(splitWindowsCommandLine(windowsCommandLine(all)), all);
}

TEST(WindowsCommandLine, ShellCommandLines) {
  std::string command = R"(Get-ChildItem "C:\Program Files\" | Select -First 1)";
  EXPECT_EQ(windowsCommandLine(powershellCommandArgv(command)),
            R"(powershell.exe -NoProfile -ExecutionPolicy Bypass -Command "Get-ChildItem \"C:\Program Files\\\" | Select -First 1")");
  EXPECT_EQ(windowsCommandLine(commandInterpreterArgv("dir /b")), R"(cmd.exe /d /s /c "dir /b")");
  EXPECT_EQ(windowsCommandLine(commandInterpreterArgv("ver")), "cmd.exe /d /s /c ver");
  EXPECT_EQ(windowsCommandLine(powershellScriptArgv(R"(C:\Users\A B\AppData\Roaming\LocalHavrel\havrel-bridge-control.ps1)")),
            R"(powershell.exe -NoProfile -ExecutionPolicy Bypass -STA -WindowStyle Normal -File "C:\Users\A B\AppData\Roaming\LocalHavrel\havrel-bridge-control.ps1")");
}

}  // namespace
}  // namespace havrel::platform
