#include "platform/windows_texts/desktop_scripts.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace havrel::platform {
namespace {

TEST(DesktopScripts, BrowserOpenQuotesEverySingleQuoteKind) {
  struct Case {
    std::string url, command;
  } cases[] = {
      {"https://example.test/a?b=1&c=2", "Start-Process 'https://example.test/a?b=1&c=2'"},
      {"HTTP://Example.test/it's", "Start-Process 'HTTP://Example.test/it''s'"},
      {"https://x.test/$(calc)\"q\"", "Start-Process 'https://x.test/$(calc)\"q\"'"},
      {"https://x.test/\u2018a\u2019;calc;\u201b", "Start-Process 'https://x.test/\u2018\u2018a\u2019\u2019;calc;\u201b\u201b'"},
  };
  for (const auto& c : cases) EXPECT_EQ(browserOpenCommand(c.url), c.command) << c.url;
}

TEST(DesktopScripts, ScreenshotStatements) {
  EXPECT_EQ(screenshotCommand(R"(C:\Users\o'neil\LocalHavrel\screenshots\screenshot-1700000000000.png)"),
            "Add-Type -AssemblyName System.Windows.Forms; "
            "Add-Type -AssemblyName System.Drawing; "
            "$bounds=[System.Windows.Forms.Screen]::PrimaryScreen.Bounds; "
            "$bmp=New-Object System.Drawing.Bitmap $bounds.Width,$bounds.Height; "
            "$graphics=[System.Drawing.Graphics]::FromImage($bmp); "
            "$graphics.CopyFromScreen($bounds.Location,[System.Drawing.Point]::Empty,$bounds.Size); "
            R"($bmp.Save('C:\Users\o''neil\LocalHavrel\screenshots\screenshot-1700000000000.png',[System.Drawing.Imaging.ImageFormat]::Png); )"
            "$graphics.Dispose(); "
            "$bmp.Dispose(); "
            R"(Write-Output 'C:\Users\o''neil\LocalHavrel\screenshots\screenshot-1700000000000.png')");
}

TEST(DesktopScripts, MouseCommandAndClickSuffixes) {
  const std::string prefix =
      "Add-Type -AssemblyName System.Windows.Forms; "
      "Add-Type -TypeDefinition 'using System; using System.Runtime.InteropServices; public static class "
      "MouseBridge { [DllImport(\"user32.dll\")] public static extern void mouse_event(uint dwFlags, uint dx, "
      "uint dy, uint dwData, UIntPtr dwExtraInfo); }'; "
      "[System.Windows.Forms.Cursor]::Position = New-Object System.Drawing.Point(";
  struct Case {
    int64_t x, y;
    std::string action, tail;
  } cases[] = {
      {0, 0, "move", "0, 0)"},
      {-5, 1080, "leftClick",
       "-5, 1080); [MouseBridge]::mouse_event(0x0002,0,0,0,[UIntPtr]::Zero); "
       "[MouseBridge]::mouse_event(0x0004,0,0,0,[UIntPtr]::Zero)"},
      {300, 200, "rightClick",
       "300, 200); [MouseBridge]::mouse_event(0x0008,0,0,0,[UIntPtr]::Zero); "
       "[MouseBridge]::mouse_event(0x0010,0,0,0,[UIntPtr]::Zero)"},
  };
  for (const auto& c : cases) EXPECT_EQ(mouseCommand(c.x, c.y, c.action), prefix + c.tail) << c.action;
}

// Nothing in the keys may end the string literal and start a statement.
TEST(DesktopScripts, SendKeysScriptKeepsEverythingInsideTheLiteral) {
  const std::string head = "set shell = CreateObject(\"WScript.Shell\")\nshell.SendKeys ";
  struct Case {
    std::string keys, literal;
  } cases[] = {
      {"hello{ENTER}", R"("hello{ENTER}")"},
      {R"(say "hi" C:\dir\)", R"("say ""hi"" C:\dir\")"},
      {" ", R"(" ")"},
      {"a\r\nb\rc\nd", R"("a{ENTER}b{ENTER}c{ENTER}d")"},
      {"x\"\nCreateObject(\"WScript.Shell\").Run \"calc\"",
       R"("x""{ENTER}CreateObject(""WScript.Shell"").Run ""calc""")"},
      {"a\tb\x01", R"("a" & Chr(9) & "b" & Chr(1))"},
      {"\x1b", R"("" & Chr(27))"},
      {"\xe4\xbd\xa0\xe5\xa5\xbd", "\"\xe4\xbd\xa0\xe5\xa5\xbd\""},
  };
  for (const auto& c : cases) {
    std::string script = sendKeysScript(c.keys);
    EXPECT_EQ(script, head + c.literal + "\n") << c.keys;
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 2) << c.keys;
  }
}

}  // namespace
}  // namespace havrel::platform
