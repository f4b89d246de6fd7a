/*
 * Checks parseUserIntent against a table of messages: the lowercase "/tool" form with a name and
 * optional JSON object, "open:" commands and screenshot keywords. It then checks that helpText has
 * exactly three lines with the expected text in each, and that summarizeResult gives the expected
 * text for screenshot, shell, plain JSON and oversized results. Every check reports the input that
 * failed.
 */
#include "chat/intent.h"

#include <gtest/gtest.h>

#include "core/json.h"
#include "support/json_text.h"

namespace havrel {
namespace {

using testing::parsed;

TEST(ParseUserIntent, Forms) {
  // The rows show that the "/tool" prefix is case-sensitive and needs a space before the name,
  // while spaces or tabs may surround the arguments. Anything after the name that is not a single
  // JSON object gives empty args. A screenshot keyword matches even when the rest of the message
  // fails the "/tool" form.
  struct Case {
    std::string message;
    bool found;
    std::string tool;
    std::string args;  // JSON text of the arguments; "null" when absent
  } cases[] = {
      {"/tool fs.read", true, "fs.read", "{}"},
      {"/tool shell.run {\"command\":\"echo hi\"}", true, "shell.run", "{\"command\":\"echo hi\"}"},
      {"  /tool   fs.read   {\"path\":\"a b\"}  ", true, "fs.read", "{\"path\":\"a b\"}"},
      {"/tool fs.read\t{\"path\":\"a\"}", true, "fs.read", "{\"path\":\"a\"}"},
      {"/tool fs.read \t {\"path\":\"a\"}", true, "fs.read", "{\"path\":\"a\"}"},
      {"/tool fs.read\t \"x\" ", true, "fs.read", "{}"},
      {"/tool fs.read {broken", true, "fs.read", "{}"},
      {"/tool fs.read {\"a\":1} trailing", true, "fs.read", "{}"},
      {"/tool fs.read [1,2]", true, "fs.read", "{}"},
      {"/tool fs.read 42", true, "fs.read", "{}"},
      {"/tool fs.read null", true, "fs.read", "null"},
      {"/tool no such tool", true, "no", "{}"},
      {"/tool 名字 {}", true, "名字", "{}"},
      {"/tool {}", true, "{}", "{}"},
      {"/TOOL fs.read", false, "", ""},
      {"/Tool fs.read", false, "", ""},
      {"/tool", false, "", ""},
      {"/tool   ", false, "", ""},
      {"/toolfs.read", false, "", ""},
      {"/tool\tfs.read", false, "", ""},
      {"Open: https://Example.com/A?b=C", true, "browser.open", "{\"url\":\"https://Example.com/A?b=C\"}"},
      {"OPEN:   spaced  ", true, "browser.open", "{\"url\":\"spaced\"}"},
      {"open:", true, "browser.open", "{\"url\":\"\"}"},
      {"open: take a screenshot", true, "browser.open", "{\"url\":\"take a screenshot\"}"},
      {"please open: x", false, "", ""},
      {"Take a SCREENSHOT please", true, "desktop.screenshot", "{}"},
      {"screenShot", true, "desktop.screenshot", "{}"},
      {"帮我截图一下", true, "desktop.screenshot", "{}"},
      {"/TOOL fs.read screenshot", true, "desktop.screenshot", "{}"},
      {"hello", false, "", ""},
      {"", false, "", ""},
  };
  // Arguments are compared as parsed JSON, so key order and spacing in the expected text do not
  // matter.
  for (const auto& c : cases) {
    UserIntent intent = parseUserIntent(c.message);
    EXPECT_EQ(intent.found, c.found) << c.message;
    // Rows that must not match carry no tool or args, so only found is checked for them.
    if (!c.found) continue;
    EXPECT_EQ(intent.tool, c.tool) << c.message;
    // An absent args becomes JSON null, which is what the "null" row expects.
    Json args = intent.args ? Json(*intent.args) : Json(nullptr);
    EXPECT_EQ(args, parsed(c.args)) << c.message;
  }
}

TEST(HelpText, ThreeLines) {
  std::string text = helpText();
  // first and second are the first two newlines, which split the text into three lines.
  size_t first = text.find('\n');
  size_t second = text.find('\n', first + 1);
  // Stops here so the substr calls below never run with an npos offset.
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(text.find('\n', second + 1), std::string::npos);
  EXPECT_EQ(text.substr(0, first), "本机桥接只负责本机可视化和输入控制：");
  // The length second - first - 1 takes the middle line without either newline.
  std::string example = text.substr(first + 1, second - first - 1);
  EXPECT_TRUE(example.starts_with("`open: https://")) << example;
  EXPECT_TRUE(example.ends_with("` 打开浏览器；输入 `截图` 截屏。")) << example;
  EXPECT_EQ(text.substr(second + 1), "代码、文件、Shell、Git 和项目检测请由 Havrel 云端工作区/沙盒工具执行。");
}

TEST(SummarizeResult, Forms) {
  std::string big(5000, 'o');
  // Expected fs.read text for 5000 bytes of content: the pretty JSON is cut to 4000 bytes, which
  // are the 16 bytes of the opening brace, newline, indent and "content" key plus 3984 bytes of
  // content, followed by a newline and "...".
  std::string bigJson = "fs.read 完成。\n{\n  \"content\": \"" + big.substr(0, 4000 - 16) + "\n...";
  // From the rows: an exitCode of 2.9 prints as 2 and a non-number prints as 0. An empty
  // screenshotPath falls back to the shell form, and non-string fields fall back to pretty JSON
  // with HTML characters escaped.
  struct Case {
    std::string name;
    Json result;
    std::string expected;
  } cases[] = {
      {"desktop.screenshot", JsonMap{{"screenshotPath", "/d/s.png"}, {"stdout", "x"}},
       "desktop.screenshot 完成，截图已保存到 /d/s.png"},
      {"shell.run", JsonMap{{"screenshotPath", ""}, {"stdout", "hi"}, {"exitCode", 3}}, "shell.run 完成，退出码 3。\nhi"},
      {"shell.run", JsonMap{{"stdout", ""}, {"stderr", "bad"}, {"exitCode", 2.9}}, "shell.run 完成，退出码 2。\nbad"},
      {"shell.run", JsonMap{{"stdout", ""}, {"exitCode", "x"}}, "shell.run 完成，退出码 0。\n"},
      {"shell.run", JsonMap{{"stdout", big}, {"exitCode", -1}}, "shell.run 完成，退出码 -1。\n" + big.substr(0, 4000) + "\n..."},
      {"x", JsonMap{{"stdout", 5}, {"screenshotPath", 7}}, "x 完成。\n{\n  \"screenshotPath\": 7,\n  \"stdout\": 5\n}"},
      {"fs.stat", JsonMap{{"a", "<b>&"}}, "fs.stat 完成。\n{\n  \"a\": \"\\u003cb\\u003e\\u0026\"\n}"},
      {"x", JsonArray{1, "two"}, "x 完成。\n[\n  1,\n  \"two\"\n]"},
      {"x", Json(nullptr), "x 完成。\nnull"},
      {"fs.read", JsonMap{{"content", big}}, bigJson},
  };
  // The compact result is printed too, so rows that share a tool name can be told apart.
  for (const auto& c : cases) EXPECT_EQ(summarizeResult(c.name, c.result), c.expected) << c.name << " " << encodeJsonCompact(c.result);
}

}  // namespace
}  // namespace havrel
