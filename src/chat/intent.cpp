/*
 * Turns one chat message into at most one tool request by fixed patterns, tried in order: the
 * "/tool" command form with JSON arguments, the "open:" form for browser.open, then a screenshot
 * keyword for desktop.screenshot. Anything else gives an intent with found left false. A message
 * that is a command is never read as a screenshot request, even when it holds the word. helpText
 * gives the reply when nothing is found, and summarizeResult the reply after a tool has run.
 */
#include "chat/intent.h"

#include "core/args.h"
#include "text/plain_text.h"

namespace havrel {

namespace {

// The prefix ends in a space, so "/tool" alone or "/tool" followed by a tab is not the command
// form.
constexpr std::string_view kCommandPrefix = "/tool ";
constexpr size_t kSummaryBytes = 4000;

UserIntent commandIntent(std::string_view rest) {
  rest = trimSpace(rest);
  std::string_view name = rest;
  std::string_view argText = "{}";
  // The name ends at the first space or tab. With neither, the whole rest is the name and the
  // arguments stay "{}". Example: "fs.read {"path":"a"}" gives the name fs.read and the argument
  // text {"path":"a"}.
  size_t cut = rest.find_first_of(" \t");
  if (cut != std::string_view::npos) {
    name = trimSpace(rest.substr(0, cut));
    argText = trimSpace(rest.substr(cut + 1));
  }
  // The empty map is kept when the argument text fails to decode or decodes to a list, text or
  // number.
  UserIntent intent{std::string(name), JsonMap{}, true};
  // Arguments that do not decode, or decode to anything but an object,
  // leave the map empty; a JSON null leaves no map at all.
  if (auto parsed = parseJson(argText)) {
    if (parsed->isNull()) {
      intent.args.reset();
    } else if (parsed->isMap()) {
      intent.args = std::move(parsed->asMap());
    }
  }
  return intent;
}

}  // namespace

UserIntent parseUserIntent(std::string_view text) {
  std::string_view trimmed = trimSpace(text);
  // The lowercased copy serves only the open and screenshot forms. The command prefix is checked
  // on the trimmed original, so its case matters.
  std::string lower = asciiLower(trimmed);
  if (trimmed.starts_with(kCommandPrefix)) return commandIntent(trimmed.substr(kCommandPrefix.size()));
  if (lower.starts_with("open:")) {
    // 5 is the length of "open:". The URL is taken from the original-case text, so its case is
    // kept.
    std::string url(trimSpace(trimmed.substr(5)));
    return UserIntent{"browser.open", JsonMap{{"url", std::move(url)}}, true};
  }
  if (lower.find("screenshot") != std::string::npos || trimmed.find("截图") != std::string_view::npos) {
    return UserIntent{"desktop.screenshot", JsonMap{}, true};
  }
  return UserIntent{};
}

std::string helpText() {
  return "本机桥接只负责本机可视化和输入控制：\n"
         "`open: https://example.com` 打开浏览器；输入 `截图` 截屏。\n"
         "代码、文件、Shell、Git 和项目检测请由 Havrel 云端工作区/沙盒工具执行。";
}

std::string summarizeResult(std::string_view name, const Json& result) {
  if (result.isMap()) {
    const JsonMap& map = result.asMap();
    const Json& path = arg(map, "screenshotPath");
    // A non-empty screenshot path wins over any stdout in the same result.
    if (path.isString() && !path.asString().empty()) {
      return std::string(name) + " 完成，截图已保存到 " + path.asString();
    }
    const Json& out = arg(map, "stdout");
    if (out.isString()) {
      int64_t exitCode = intValue(arg(map, "exitCode"), 0);
      // An empty stdout falls back to stderr. A missing exit code reads as 0.
      std::string output = out.asString().empty() ? stringValue(arg(map, "stderr")) : out.asString();
      return std::string(name) + " 完成，退出码 " + std::to_string(exitCode) + "。\n" + truncate(output, kSummaryBytes);
    }
  }
  // Reached for results that are not objects, and for objects with neither key.
  return std::string(name) + " 完成。\n" + truncate(encodeJsonIndented(result), kSummaryBytes);
}

}  // namespace havrel
