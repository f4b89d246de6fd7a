/*
 * Tests the parts of the control window that every platform shares. It covers the environment
 * switches that decide whether the window opens, the fallback for blank text, the PowerShell
 * script text with its quoted values, and the single log line written when a start is switched off
 * or is a dry run. Each case sets its variables through a ScopedEnv that lives only as long as
 * that case.
 */
#include "control/control_window.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace havrel {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

const std::string kUrl = "http://127.0.0.1:43117/";

// A LOCAL_HAVREL_GUI that is not blank decides alone. The off words close the window, ignoring
// case and surrounding spaces, and any other word opens it, so "yes" wins over a status of "0".
// When that variable is unset or blank, LOCAL_HAVREL_OPEN_STATUS decides the same way, so "nope"
// still opens. With both unset, the window opens.
TEST(ControlWindow, Switches) {
  struct Case {
    std::optional<std::string> gui, openStatus;
    bool open;
  } cases[] = {
      {std::nullopt, std::nullopt, true},
      {"  OFF ", std::nullopt, false},
      {"0", std::nullopt, false},
      {"False", std::nullopt, false},
      {"no", "1", false},
      {"yes", "0", true},
      {"anything", std::nullopt, true},
      {std::nullopt, "false", false},
      {"   ", "off", false},
      {"", "on", true},
      {std::nullopt, "nope", true},
  };
  for (const auto& c : cases) {
    ScopedEnv env({{"LOCAL_HAVREL_GUI", c.gui}, {"LOCAL_HAVREL_OPEN_STATUS", c.openStatus}});
    EXPECT_EQ(shouldOpenControlGUI(), c.open) << c.gui.value_or("<unset>") << " / " << c.openStatus.value_or("<unset>");
  }
}

// Text with any non-whitespace character is returned unchanged, spaces included. Only text that is
// empty or all spaces, tabs and newlines gives the fallback.
TEST(ControlWindow, DefaultText) {
  EXPECT_EQ(defaultText("  x ", "f"), "  x ");
  EXPECT_EQ(defaultText(" \t\n", "f"), "f");
  EXPECT_EQ(defaultText("", "f"), "f");
}

// Every statement, text, size, position and font of the window is in the
// script, with the three values quoted. (Writing it is the Windows platform's
// part of openControlWindow.)
TEST(ControlWindow, ScriptText) {
  // The address holds one apostrophe and the note holds two. Inside single-quoted PowerShell
  // strings each one is doubled, as in 'it''s'. The blank title "   " falls back to '本机桥接已启动', as
  // the required lines show.
  std::string script = controlGUIScriptText("http://127.0.0.1:43117/it's", "   ", "note 'quoted'");
  // The script must begin with the UTF-8 byte order mark, followed directly by the statement that
  // loads System.Windows.Forms.
  EXPECT_TRUE(script.starts_with("\xEF\xBB\xBF" "Add-Type -AssemblyName System.Windows.Forms\n"));

  // Each fragment is only searched for anywhere in the script. Order is not checked, and a
  // repeated fragment such as System.Drawing.Size(96, 32) is satisfied by a single occurrence.
  const char* required[] = {
      "Add-Type -AssemblyName System.Drawing\n",
      "$ErrorActionPreference = 'Stop'\n",
      "$baseUrl = 'http://127.0.0.1:43117/it''s'\n",
      "$windowTitle = '本机桥接已启动'\n",
      "$initialNote = 'note ''quoted'''\n",
      "function Invoke-BridgeJson($method, $path)",
      "$baseUrl.TrimEnd('/') + $path",
      "Invoke-RestMethod -Method $method -Uri $uri -TimeoutSec 4",
      "ok = $false; error = $_.Exception.Message",
      "$form.Text = 'Havrel 桥接控制'",
      "System.Drawing.Size(430, 310)",
      "[System.Windows.Forms.FormStartPosition]::CenterScreen",
      "$form.TopMost = $true",
      "$titleLabel.Text = $windowTitle",
      "System.Drawing.Point(18, 16)",
      "System.Drawing.Size(380, 28)",
      "System.Drawing.Font('Microsoft YaHei UI', 12, [System.Drawing.FontStyle]::Bold)",
      "System.Drawing.Point(18, 56)",
      "System.Drawing.Size(380, 112)",
      "System.Drawing.Font('Microsoft YaHei UI', 9)",
      "$noteLabel.Text = $initialNote",
      "System.Drawing.Point(18, 174)",
      "System.Drawing.Size(380, 34)",
      "[System.Drawing.Color]::FromArgb(78, 89, 105)",
      "'修复连接'",
      "System.Drawing.Point(18, 220)",
      "'刷新状态'",
      "System.Drawing.Point(124, 220)",
      "'关闭桥接'",
      "System.Drawing.Point(302, 220)",
      "System.Drawing.Size(96, 32)",
      "Invoke-BridgeJson 'GET' '/health'",
      "$health.ok -eq $false -and $health.error",
      "'连接状态：不可访问', ('地址：' + $baseUrl), ('错误：' + $health.error)",
      "$health.trustedTokens -gt 0 -or $health.paired -eq $true) { $pairing = '已配对' }",
      "$pairing = '未配对'",
      "'连接状态：运行中', ('地址：' + $baseUrl), ('版本：' + $health.version), ('权限：' + "
      "$health.permissionMode), ('配对：' + $pairing)",
      "-join [Environment]::NewLine",
      "$refreshButton.Add_Click({ Refresh-Status })",
      "$noteLabel.Text = '正在修复连接...'",
      "Invoke-BridgeJson 'POST' '/control/repair'",
      "'修复失败：' + $result.error",
      "'修复完成：已关闭其他桥接 ' + $result.stoppedProcesses + ' 个。'",
      "[System.Windows.Forms.MessageBox]::Show('桥接正在关闭。', 'Havrel 桥接控制')",
      "Invoke-BridgeJson 'POST' '/control/quit'",
      "$form.Close()",
      "$form.Add_Shown({ Refresh-Status })",
      "$form.ShowDialog()",
  };
  // The fragment is streamed into the failure message, so a failed check names the missing text.
  for (const char* text : required) EXPECT_NE(script.find(text), std::string::npos) << text;

  // A title that is not blank is kept.
  EXPECT_NE(controlGUIScriptText(kUrl, "已有桥接正在运行", "").find("$windowTitle = '已有桥接正在运行'\n"),
            std::string::npos);
}

// A switched-off or dry-run start only logs: nothing is opened and no script
// is written. (What a real launch does differs by platform: the POSIX one is
// in control_window_posix_test.cpp.)
TEST(ControlWindow, ShowLogsSkippedAndDryRunStarts) {
  // Each case writes to its own data folder, data1 to data3, under one temporary folder. That way
  // every log holds only that case's line.
  TempFolder folder;
  using Env = ScopedEnv::Values;
  // Should a start slip through, no display is there to show it.
  const Env noDesktop = {{"DISPLAY", std::nullopt},
                         {"WAYLAND_DISPLAY", std::nullopt},
                         {"XDG_CURRENT_DESKTOP", std::nullopt},
                         {"DESKTOP_SESSION", std::nullopt}};
  // The three cases show the rules. A switched-off GUI wins over a dry run, an OPEN_STATUS of "0"
  // also skips, and a dry-run value of " yes " counts after trimming.
  struct Case {
    Env env;
    std::string logLine;
  } cases[] = {
      {{{"LOCAL_HAVREL_GUI", " OFF "}, {"LOCAL_HAVREL_GUI_DRY_RUN", "1"}}, "control gui skipped " + kUrl},
      {{{"LOCAL_HAVREL_GUI", std::nullopt}, {"LOCAL_HAVREL_OPEN_STATUS", "0"}}, "control gui skipped " + kUrl},
      {{{"LOCAL_HAVREL_GUI", "1"}, {"LOCAL_HAVREL_GUI_DRY_RUN", " yes "}}, "control gui dry-run " + kUrl},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string data = "data" + std::to_string(++n);
    std::string dataDir = folder.file(data);
    {
      // The shared variables are applied first and the case's own second. The inner block closes
      // before the log is read, so the case's environment no longer applies when the results are
      // checked.
      ScopedEnv base(noDesktop);
      ScopedEnv env(c.env);
      showControlGUI(dataDir, kUrl, "本机桥接已启动", "");
    }
    std::string log = folder.read(data + "/bridge-startup.log");
    // The message must follow a space at the end of the line. Whatever comes before it on that
    // line is not checked.
    EXPECT_TRUE(log.ends_with(" " + c.logLine + "\n")) << log;
    // Exactly one newline means the start wrote one line and nothing else.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    // Neither a skipped start nor a dry run writes the PowerShell script.
    EXPECT_FALSE(std::filesystem::exists(folder.file(data + "/havrel-bridge-control.ps1")));
  }
}

}  // namespace
}  // namespace havrel
