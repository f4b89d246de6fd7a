// The control window on POSIX systems: the status page opened through
// xdg-open, which hands the address to $BROWSER (a shell script here) when
// no desktop session is known.
#include "control/control_window.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/browser_recorder.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace havrel {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

const std::string kUrl = "http://127.0.0.1:43117/";

// On Linux the window is the status page opened with xdg-open, which hands
// the address to $BROWSER when no desktop session is known. (Starts that
// open nothing are in control_window_test.cpp.)
TEST(ControlWindow, ShowLogsEveryLaunch) {
  TempFolder folder;
  std::string recorder = testing::writeBrowserRecorder(folder);
  std::string noPrograms = folder.file("empty-bin");
  std::filesystem::create_directories(noPrograms);
  using Env = ScopedEnv::Values;
  const Env desktop = {{"BROWSER", recorder},      {"DISPLAY", std::nullopt},
                       {"WAYLAND_DISPLAY", std::nullopt}, {"XDG_CURRENT_DESKTOP", std::nullopt},
                       {"DESKTOP_SESSION", std::nullopt}};
  struct Case {
    Env env;
    std::string logLine;
    bool opens;
  } cases[] = {
      {{{"LOCAL_HAVREL_GUI", "1"}, {"LOCAL_HAVREL_GUI_DRY_RUN", "  "}, {"PATH", noPrograms}},
       "control gui failed: start \"xdg-open\": executable file not found in PATH",
       false},
      {{{"LOCAL_HAVREL_GUI", std::nullopt}, {"LOCAL_HAVREL_OPEN_STATUS", std::nullopt},
        {"LOCAL_HAVREL_GUI_DRY_RUN", std::nullopt}},
       "opened control gui " + kUrl,
       true},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string dataDir = folder.file("data" + std::to_string(++n));
    std::filesystem::remove(recorder + ".url");
    {
      ScopedEnv base(desktop);
      ScopedEnv env(c.env);
      showControlGUI(dataDir, kUrl, "本机桥接已启动", "");
    }
    std::string log = folder.read("data" + std::to_string(n) + "/bridge-startup.log");
    EXPECT_TRUE(log.ends_with(" " + c.logLine + "\n")) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_FALSE(std::filesystem::exists(dataDir + "/havrel-bridge-control.ps1"));
    if (c.opens) {
      // The opener runs detached; wait for it to hand over the address.
      folder.waitUntil("browser.sh.url", [](const std::string& seen) { return !seen.empty(); });
      EXPECT_EQ(folder.read("browser.sh.url"), kUrl);
    }
  }
}

}  // namespace
}  // namespace havrel
