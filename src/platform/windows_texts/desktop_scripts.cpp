#include "platform/windows_texts/desktop_scripts.h"

#include "platform/windows_texts/powershell.h"

namespace havrel::platform {

std::string browserOpenCommand(std::string_view url) { return "Start-Process " + powershellQuote(url); }

std::string screenshotCommand(std::string_view pngPath) {
  const std::string path = powershellEscapeQuotes(pngPath);
  const std::string statements[] = {
      "Add-Type -AssemblyName System.Windows.Forms",
      "Add-Type -AssemblyName System.Drawing",
      "$bounds=[System.Windows.Forms.Screen]::PrimaryScreen.Bounds",
      "$bmp=New-Object System.Drawing.Bitmap $bounds.Width,$bounds.Height",
      "$graphics=[System.Drawing.Graphics]::FromImage($bmp)",
      "$graphics.CopyFromScreen($bounds.Location,[System.Drawing.Point]::Empty,$bounds.Size)",
      "$bmp.Save('" + path + "',[System.Drawing.Imaging.ImageFormat]::Png)",
      "$graphics.Dispose()",
      "$bmp.Dispose()",
      "Write-Output '" + path + "'",
  };
  std::string command;
  for (const auto& s : statements) {
    if (!command.empty()) command += "; ";
    command += s;
  }
  return command;
}

std::string mouseCommand(int64_t x, int64_t y, std::string_view action) {
  std::string suffix;
  if (action == "leftClick") {
    suffix = "; [MouseBridge]::mouse_event(0x0002,0,0,0,[UIntPtr]::Zero); "
             "[MouseBridge]::mouse_event(0x0004,0,0,0,[UIntPtr]::Zero)";
  } else if (action == "rightClick") {
    suffix = "; [MouseBridge]::mouse_event(0x0008,0,0,0,[UIntPtr]::Zero); "
             "[MouseBridge]::mouse_event(0x0010,0,0,0,[UIntPtr]::Zero)";
  }
  return "Add-Type -AssemblyName System.Windows.Forms; "
         "Add-Type -TypeDefinition 'using System; using System.Runtime.InteropServices; "
         "public static class MouseBridge { [DllImport(\"user32.dll\")] public static extern void "
         "mouse_event(uint dwFlags, uint dx, uint dy, uint dwData, UIntPtr dwExtraInfo); }'; "
         "[System.Windows.Forms.Cursor]::Position = New-Object System.Drawing.Point(" +
         std::to_string(x) + ", " + std::to_string(y) + ")" + suffix;
}

std::string sendKeysScript(std::string_view keys) {
  std::string literal = "\"";
  bool open = true;  // inside a string literal
  auto text = [&](std::string_view piece) {
    if (!open) {
      literal += " & \"";
      open = true;
    }
    literal += piece;
  };
  for (size_t i = 0; i < keys.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(keys[i]);
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < keys.size() && keys[i + 1] == '\n') ++i;
      text("{ENTER}");
    } else if (c == '"') {
      text("\"\"");
    } else if (c < 0x20 || c == 0x7f) {
      if (open) literal += "\"";
      literal += " & Chr(" + std::to_string(c) + ")";
      open = false;
    } else {
      text(std::string_view(keys).substr(i, 1));
    }
  }
  if (open) literal += "\"";
  return "set shell = CreateObject(\"WScript.Shell\")\nshell.SendKeys " + literal + "\n";
}

}  // namespace havrel::platform
