#include "machine/desktop_tools.h"

#include "core/args.h"
#include "core/time_text.h"
#include "machine/shell.h"
#include "platform/desktop.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "text/plain_text.h"

namespace havrel {
namespace {

bool fileExists(const std::string& path) {
  auto status = platform::fileStatus(path);
  return status && status->kind == platform::FileKind::Regular;
}

}  // namespace

ToolResult browserOpen(const JsonMap& args) {
  std::string url(trimSpace(stringValue(arg(args, "url"))));
  std::string lower = asciiLower(url);
  if (!lower.starts_with("http://") && !lower.starts_with("https://"))
    return fail("url must start with http:// or https://");
  return deadlineResult(platform::openUrl(url), platform::kOpenUrlTimeoutMs);
}

ToolResult desktopScreenshot(const std::string& dataDir) {
  std::string folder = platform::joinPath(dataDir, "screenshots");
  if (auto made = platform::makeFolders(folder, platform::Access::Shared); !made) return fail(made.error());
  std::string path = platform::joinPath(folder, "screenshot-" + epochMillisecondsText() + ".png");
  auto run = deadlineResult(platform::captureScreen(path), platform::kCaptureTimeoutMs);
  if (!run) return fail(run.error());
  // A capture that failed is an error, not a path to a missing file.
  int64_t exitCode = run->at("exitCode").asInt();
  if (exitCode != 0 || !fileExists(path)) {
    std::string err(trimSpace(run->at("stderr").asString()));
    return fail("screenshot failed (exit code " + std::to_string(exitCode) + ")" + (err.empty() ? "" : ": " + err));
  }
  return JsonMap{{"screenshotPath", Json(path)}};
}

ToolResult inputMouse(const JsonMap& args) {
  int64_t x = intValue(arg(args, "x"), 0);
  int64_t y = intValue(arg(args, "y"), 0);
  std::string action = stringValue(arg(args, "action"));
  if (action.empty()) action = "move";
  platform::MouseAction mouse;
  if (action == "move") mouse = platform::MouseAction::Move;
  else if (action == "leftClick") mouse = platform::MouseAction::LeftClick;
  else if (action == "rightClick") mouse = platform::MouseAction::RightClick;
  else return fail("action must be move, leftClick, or rightClick");
  return deadlineResult(platform::moveMouse(x, y, mouse), platform::kMouseTimeoutMs);
}

ToolResult inputKeyboard(const std::string& dataDir, const JsonMap& args) {
  std::string keys = stringValue(arg(args, "keys"));
  if (keys.empty()) return fail("keys is required");
  // Typing has no deadline: a long text takes as long as it takes.
  auto typed = platform::sendKeys(keys, dataDir);
  if (!typed) return fail(typed.error());
  return processResult(typed->exitCode, std::move(typed->stdoutText), std::move(typed->stderrText));
}

ToolResult desktopOcr(const std::string& dataDir) {
  auto shot = desktopScreenshot(dataDir);
  if (!shot) return shot;
  (*shot)["text"] = "";
  (*shot)["note"] = "OCR adapter placeholder. Add Windows OCR in a later iteration.";
  return shot;
}

}  // namespace havrel
