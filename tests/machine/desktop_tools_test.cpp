#include "machine/desktop_tools.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/browser_recorder.h"
#include "support/private_display.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

extern char** environ;

namespace havrel {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::TempFolder;

// A child started with its output in a file; killed and reaped at the end.
class Child {
 public:
  Child(std::vector<std::string> argv, const std::string& outputFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// A private Xvfb display of 800x600 for each test, named in DISPLAY while the
// test runs.
class DesktopToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_.emplace();
    if (display_->error() == testing::PrivateDisplay::kNotInstalled) GTEST_SKIP() << display_->error();
    ASSERT_EQ(display_->error(), "");
  }
  void TearDown() override { display_.reset(); }

  std::string pointer() {
    auto where = platform::runProcess({{"xdotool", "getmouselocation"}, "", 10000ms});
    if (!where) return where.error().message;
    std::smatch m;
    std::regex_search(where->stdoutText, m, std::regex(R"(x:(-?\d+) y:(-?\d+))"));
    return m.size() == 3 ? m[1].str() + "," + m[2].str() : where->stdoutText;
  }

  // Starts a window at 100,100 of 200x200 that prints its events, and waits
  // until it is on the screen.
  std::unique_ptr<Child> eventWindow(const TempFolder& folder) {
    auto child = std::make_unique<Child>(
        std::vector<std::string>{"xev", "-geometry", "200x200+100+100"}, folder.file("events.txt"));
    EXPECT_TRUE(child->started());
    EXPECT_TRUE(folder.waitForText("events.txt", "Expose event"));
    return child;
  }

  // DISPLAY names the private display (tests may change it) until TearDown.
  std::optional<testing::PrivateDisplay> display_;
};

TEST_F(DesktopToolsTest, ScreenshotIsAPngOfTheDisplay) {
  TempFolder data;
  std::vector<std::string> paths;
  for (int i = 0; i < 2; ++i) {
    auto shot = desktopScreenshot(data.path());
    ASSERT_TRUE(shot.has_value()) << shot.error().message;
    paths.push_back(shot->at("screenshotPath").asString());
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_NE(paths[0], paths[1]);
  for (const auto& path : paths) {
    EXPECT_TRUE(std::regex_match(path, std::regex(data.path() + R"(/screenshots/screenshot-\d{13}\.png)"))) << path;
    std::string png = data.read(path.substr(data.path().size() + 1));
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // IHDR: width and height, big-endian, at bytes 16 and 20.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x03\x20\0\0\x02\x58", 8));
  }
}

TEST_F(DesktopToolsTest, ScreenshotFailureIsAnErrorWithTheCapturesText) {
  TempFolder data;
  ScopedEnv noServer("DISPLAY", ":65000");
  auto shot = desktopScreenshot(data.path());
  ASSERT_FALSE(shot.has_value());
  EXPECT_TRUE(shot.error().message.starts_with("screenshot failed (exit code 1): ")) << shot.error().message;
  EXPECT_NE(shot.error().message.find("X server"), std::string::npos) << shot.error().message;
  EXPECT_TRUE(std::filesystem::is_empty(data.file("screenshots")));

  std::string file = data.write("not-a-folder", "x");
  EXPECT_FALSE(desktopScreenshot(file).has_value());
}

TEST_F(DesktopToolsTest, MouseMovesAndClicksReachAWindow) {
  TempFolder folder;
  auto window = eventWindow(folder);
  struct Case {
    JsonMap args;
    std::string lands;
    std::string event;  // what the window sees, if anything
  } cases[] = {
      {JsonMap{{"x", Json(123.0)}, {"y", Json(45.0)}}, "123,45", ""},
      {JsonMap{}, "0,0", ""},
      {JsonMap{{"x", Json("150")}, {"y", Json(150.7)}, {"action", Json("leftClick")}}, "150,150", "button 1,"},
      {JsonMap{{"x", Json(160.0)}, {"y", Json(170.0)}, {"action", Json("rightClick")}}, "160,170", "button 3,"},
  };
  for (const auto& c : cases) {
    auto moved = inputMouse(c.args);
    ASSERT_TRUE(moved.has_value()) << moved.error().message;
    EXPECT_EQ(moved->at("exitCode"), Json(int64_t{0})) << moved->at("stderr").asString();
    EXPECT_EQ(pointer(), c.lands);
    if (!c.event.empty()) {
      EXPECT_TRUE(folder.waitForText("events.txt", c.event)) << c.event;
    }
  }
  auto bad = inputMouse(JsonMap{{"action", Json("LeftClick")}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "action must be move, leftClick, or rightClick");
}

// Key presses in the order the window received them, by key name.
std::vector<std::string> keyPresses(const std::string& events) {
  std::vector<std::string> names;
  std::regex press(R"(KeyPress event[^\n]*\n[^\n]*\n[^\n]*\(keysym 0x[0-9a-f]+, ([^)]+)\))");
  for (std::sregex_iterator it(events.begin(), events.end(), press), end; it != end; ++it)
    names.push_back((*it)[1]);
  return names;
}

TEST_F(DesktopToolsTest, KeystrokesArriveInAnXClient) {
  TempFolder folder;
  auto window = eventWindow(folder);
  // Keyboard focus follows the pointer without a window manager.
  ASSERT_TRUE(inputMouse(JsonMap{{"x", Json(200.0)}, {"y", Json(200.0)}}).has_value());
  auto typed = inputKeyboard(folder.path(), JsonMap{{"keys", Json("hi+a{LEFT 2}~^{+}\" \\")}});
  ASSERT_TRUE(typed.has_value()) << typed.error().message;
  EXPECT_EQ(typed->at("exitCode"), Json(int64_t{0})) << typed->at("stderr").asString();
  std::vector<std::string> want = {"h",         "i",         "Shift_L", "A",     "Left",     "Left", "Return",
                                   "Control_L", "Shift_L",   "plus",    "Shift_L", "quotedbl", "space", "backslash"};
  folder.waitUntil("events.txt", [&](const std::string& events) { return keyPresses(events).size() >= want.size(); });
  EXPECT_EQ(keyPresses(folder.read("events.txt")), want);

  // No script file is written on this platform.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    EXPECT_FALSE(entry.path().extension() == ".vbs") << entry.path();

  struct Case {
    Json keys;
    std::string error;
  } errors[] = {{Json(), "keys is required"}, {Json(""), "keys is required"}, {Json("{NOPE}"), "keys: unknown key {NOPE}"}};
  for (const auto& c : errors) {
    JsonMap args;
    if (!c.keys.isNull()) args["keys"] = c.keys;
    auto result = inputKeyboard(folder.path(), args);
    ASSERT_FALSE(result.has_value()) << c.error;
    EXPECT_EQ(result.error().message, c.error);
  }
}

// browser.open hands the URL to the opener byte for byte; a recording
// $BROWSER stands in for the browser (xdg-open uses it with no desktop
// session).
TEST(BrowserOpen, UrlReachesTheBrowserUnchanged) {
  TempFolder folder;
  std::string recorder = testing::writeBrowserRecorder(folder);
  ScopedEnv env({{"BROWSER", recorder},
                 {"DISPLAY", std::nullopt},
                 {"WAYLAND_DISPLAY", std::nullopt},
                 {"XDG_CURRENT_DESKTOP", std::nullopt},
                 {"DESKTOP_SESSION", std::nullopt}});
  const std::string urls[] = {
      "https://example.test/it's?a=$HOME&b=\"q\"",
      "HTTPS://Example.test/Path?x=`whoami`;y=$(id)",
      "http://example.test/\u2018typographic\u2019\u201a\u201b\u201c\u201d",
      "  http://example.test/trimmed  ",
  };
  for (const auto& url : urls) {
    std::filesystem::remove(recorder + ".url");
    auto opened = browserOpen(JsonMap{{"url", Json(url)}});
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    EXPECT_EQ(opened->at("exitCode"), Json(int64_t{0})) << opened->at("stderr").asString();
    std::string trimmed = url;
    trimmed.erase(0, trimmed.find_first_not_of(' '));
    trimmed.erase(trimmed.find_last_not_of(' ') + 1);
    EXPECT_EQ(folder.read("browser.sh.url"), trimmed);
  }
  for (const char* bad : {"ftp://example.test/", "example.test", "", "javascript:alert(1)"}) {
    auto refused = browserOpen(JsonMap{{"url", Json(bad)}});
    ASSERT_FALSE(refused.has_value()) << bad;
    EXPECT_EQ(refused.error().message, "url must start with http:// or https://");
  }
}

}  // namespace
}  // namespace havrel
