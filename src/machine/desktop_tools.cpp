#include "machine/desktop_tools.h"

#include <chrono>

#include "core/args.h"
#include "machine/desktop_commands.h"
#include "machine/shell.h"
#include "platform/desktop.h"
#include "platform/file_ops.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/xdotool_keys.h"

namespace havrel {
namespace {

ToolResult runPowerShell(const std::string& command, int64_t timeoutMs) {
  return shellRun(JsonMap{{"command", Json(command)}, {"shell", Json("powershell")}, {"timeoutMs", Json(timeoutMs)}});
}

// Runs without a deadline; a non-zero exit is a result, not an error.
ToolResult runToEnd(const std::vector<std::string>& argv) {
  auto outcome = platform::runProcess({argv, "", std::chrono::milliseconds(0)});
  if (!outcome) return fail(outcome.error());
  return processResult(outcome->exitCode, std::move(outcome->stdoutText), std::move(outcome->stderrText));
}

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
  if (platform::desktopThroughPowerShell()) return runPowerShell(browserOpenCommand(url), 10000);
  return runWithDeadline(platform::urlOpenerArgv(url), "", 10000);
}

ToolResult desktopScreenshot(const std::string& dataDir) {
  std::string folder = platform::joinPath(dataDir, "screenshots");
  if (auto made = platform::makeFolders(folder, 0755); !made) return fail(made.error());
  std::string path = platform::joinPath(folder, "screenshot-" + epochMillisecondsText() + ".png");
  auto run = platform::desktopThroughPowerShell() ? runPowerShell(screenshotCommand(path), 30000)
                                                  : runWithDeadline(platform::screenCaptureArgv(path), "", 30000);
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
  if (action != "move" && action != "leftClick" && action != "rightClick")
    return fail("action must be move, leftClick, or rightClick");
  if (platform::desktopThroughPowerShell()) return runPowerShell(mouseCommand(x, y, action), 10000);
  int button = action == "leftClick" ? 1 : action == "rightClick" ? 3 : 0;
  return runWithDeadline(platform::mouseArgv(x, y, button), "", 10000);
}

ToolResult inputKeyboard(const std::string& dataDir, const JsonMap& args) {
  std::string keys = stringValue(arg(args, "keys"));
  if (keys.empty()) return fail("keys is required");
  if (platform::desktopThroughPowerShell()) {
    std::string path = platform::joinPath(dataDir, "sendkeys-" + epochMillisecondsText() + ".vbs");
    if (auto written = platform::writeWholeFile(path, sendKeysScript(keys), 0644); !written)
      return fail(written.error());
    return runToEnd({"cscript.exe", "//nologo", path});
  }
  auto steps = platform::xdotoolKeySteps(keys);
  if (!steps) return fail(steps.error());
  // Steps run in order; the first that fails ends the call with its status.
  std::string out, err;
  for (const auto& step : *steps) {
    auto ran = runToEnd(step);
    if (!ran) return ran;
    out += ran->at("stdout").asString();
    err += ran->at("stderr").asString();
    int64_t code = ran->at("exitCode").asInt();
    if (code != 0) return processResult(code, std::move(out), std::move(err));
  }
  return processResult(0, std::move(out), std::move(err));
}

}  // namespace havrel
