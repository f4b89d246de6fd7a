/*
 * Tests the HTML status page and the /health report that a TestBridge serves. The page must have
 * every placeholder filled from live state, the data folder escaped exactly once, and each button
 * tied to its control route; htmlEscape and the paired text helpers are also tested. The helpers
 * between and valueOf cut a label's value out of the page text. After pairing, changing the mode,
 * engaging the emergency stop and changing the host, the page and the report are fetched again to
 * show they follow the new state.
 */
#include "control/status_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "control/template.h"
#include "core/args.h"
#include "support/test_bridge.h"

namespace havrel {
namespace {

using testing::TestBridge;
using testing::TempFolder;

// The text between the first occurrence of before and the next after.
std::string between(const std::string& page, const std::string& before, const std::string& after) {
  // Marker strings are returned instead of failing, so EXPECT_EQ prints what was missing. For
  // example, between("<title>A</title>", "<title>", "</title>") gives "A".
  size_t start = page.find(before);
  if (start == std::string::npos) return "<missing " + before + ">";
  start += before.size();
  size_t end = page.find(after, start);
  return end == std::string::npos ? "<unterminated>" : page.substr(start, end - start);
}

// The value element that follows a grid label, with its tags.
std::string valueOf(const std::string& page, const std::string& label) {
  // Each value sits on the label's line and ends at the newline. The result therefore keeps its
  // code or span tags.
  return between(page, "<strong>" + label + "</strong>", "\n");
}

TEST(StatusPage, FillsEveryPlaceholderFromLiveState) {
  TestBridge bridge;
  std::string port = std::to_string(bridge.port());
  auto reply = bridge.get("/");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff");
  std::string page = reply.body;
  // A leftover "{{" would mean a template placeholder was not filled.
  EXPECT_EQ(page.find("{{"), std::string::npos);
  EXPECT_EQ(between(page, "<title>", "</title>"), "Local Havrel Bridge");
  EXPECT_EQ(valueOf(page, "监听地址"), "<code>http://127.0.0.1:" + port + "</code>");
  EXPECT_EQ(valueOf(page, "状态"), R"(<span class="pill">running</span>)");
  EXPECT_EQ(valueOf(page, "配对"), R"(<span class="pill warn">not paired</span>)");
  EXPECT_EQ(valueOf(page, "权限模式"), "<code>ask</code>");
  EXPECT_EQ(valueOf(page, "数据目录"), "<code>" + bridge.data().path() + "</code>");
  EXPECT_EQ(valueOf(page, "可用工具"),
            R"(<span class="tools">browser.open, browser.screenshot, desktop.screenshot, desktop.ocr, )"
            R"(input.mouse, input.keyboard</span>)");

  bridge.pair();
  bridge.setMode("auto");
  ASSERT_EQ(bridge.authedPost("/emergency-stop").status, 200);
  // Only the host setting is changed, so the port stays the same. The IPv6 host is shown in
  // brackets in the address.
  bridge.app().settings.host = "::1";
  page = bridge.get("/").body;
  EXPECT_EQ(valueOf(page, "监听地址"), "<code>http://[::1]:" + port + "</code>");
  EXPECT_EQ(valueOf(page, "状态"), R"(<span class="pill">paused</span>)");
  // A paired bridge gets an empty class, which leaves a trailing space after "pill".
  EXPECT_EQ(valueOf(page, "配对"), R"(<span class="pill ">paired</span>)");
  EXPECT_EQ(valueOf(page, "权限模式"), "<code>auto</code>");

  // A mode the bridge does not know is shown as ask.
  bridge.setMode("whatever");
  EXPECT_EQ(valueOf(bridge.get("/").body, "权限模式"), "<code>ask</code>");
}

TEST(StatusPage, DataFolderIsEscapedInOnePass) {
  TempFolder parent;
  // The first of these names the file system takes: Windows refuses < > and "
  // in names.
  struct Name {
    std::string name, escaped;
  } names[] = {{R"(d<&"'&lt;>)", "d&lt;&amp;&quot;&#39;&amp;lt;&gt;"}, {"d&'&lt;", "d&amp;&#39;&amp;lt;"}};
  const Name* used = nullptr;
  for (const Name& n : names) {
    std::error_code ec;
    // With an error_code, a refused name returns false instead of throwing. The loop keeps the
    // first name the file system accepts.
    if (std::filesystem::create_directory(parent.file(n.name), ec)) {
      used = &n;
      break;
    }
  }
  ASSERT_NE(used, nullptr) << "no name was taken";
  std::string folder = parent.file(used->name);
  TestBridge bridge({{"LOCAL_HAVREL_DATA", folder}});
  ASSERT_EQ(bridge.app().settings.dataDir, folder);
  std::string page = bridge.get("/").body;
  // The expectation escapes only the folder's own name. This relies on the temporary parent path
  // containing none of the five escaped characters.
  EXPECT_EQ(valueOf(page, "数据目录"), "<code>" + parent.file(used->escaped) + "</code>");
  // The health report carries the same path as plain JSON text.
  EXPECT_EQ(*bridge.get("/health").json().find("dataDir"), Json(folder));
}

TEST(StatusPage, ButtonsCarryTheirActions) {
  TestBridge bridge;
  std::string page = bridge.get("/").body;
  EXPECT_NE(page.find(R"(<button type="button" class="primary" data-action="/control/repair">修复连接</button>)"),
            std::string::npos);
  // The delimiter x is needed because the text itself contains ")".
  EXPECT_NE(page.find(R"x(<button type="button" onclick="location.reload()">刷新状态</button>)x"), std::string::npos);
  EXPECT_NE(page.find(R"(<button type="button" class="danger" data-action="/control/quit">关闭桥接</button>)"),
            std::string::npos);
  EXPECT_NE(page.find(R"(<p id="controlResult" class="muted"></p>)"), std::string::npos);
  // The page's script treats a missing stoppedProcesses as 0.
  EXPECT_NE(page.find("(data.stoppedProcesses || 0)"), std::string::npos);
}

TEST(StatusPage, HtmlEscapeReplacesFiveCharactersOnce) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {R"(<a href="x">&'</a>)", "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;"},
      {"&lt;", "&amp;lt;"},
      {"plain 文字 / \\", "plain 文字 / \\"},
      {"", ""},
  };
  // Only &, <, >, " and ' change. Other text, including non-ASCII characters and backslashes,
  // passes through, and the empty string stays empty.
  for (const auto& c : cases) EXPECT_EQ(htmlEscape(c.in), c.out) << c.in;
  // The "|" makes the empty class of a paired bridge visible in the compared text.
  EXPECT_EQ(pairedText(true) + "|" + pairedClass(true), "paired|");
  EXPECT_EQ(pairedText(false) + "|" + pairedClass(false), "not paired|warn");
}

TEST(Health, ReportsLiveStateWithoutAToken) {
  TestBridge bridge;
  auto fresh = bridge.get("/health");
  ASSERT_EQ(fresh.status, 200);
  Json body = fresh.json();
  EXPECT_EQ(*body.find("ok"), Json(true));
  EXPECT_EQ(*body.find("version"), Json(kVersion));
  EXPECT_EQ(*body.find("status"), Json("running"));
  EXPECT_EQ(*body.find("permissionMode"), Json("ask"));
  EXPECT_EQ(*body.find("paired"), Json(false));
  EXPECT_EQ(*body.find("dataDir"), Json(bridge.data().path()));
  // The default of -1 makes a missing or non-numeric field fail, instead of reading as 0.
  EXPECT_EQ(intValue(*body.find("recoveredTransactions"), -1), 0);
  std::string capabilities = encodeJsonCompact(*body.find("capabilities"));
  // Compact encoding checks both the order of the tools and every field. Every tool requires
  // approval, and only the two input tools are high risk.
  EXPECT_EQ(capabilities,
            R"([{"name":"browser.open","requiresApproval":true,"riskLevel":"medium"},)"
            R"({"name":"browser.screenshot","requiresApproval":true,"riskLevel":"medium"},)"
            R"({"name":"desktop.screenshot","requiresApproval":true,"riskLevel":"medium"},)"
            R"({"name":"desktop.ocr","requiresApproval":true,"riskLevel":"medium"},)"
            R"({"name":"input.mouse","requiresApproval":true,"riskLevel":"high"},)"
            R"({"name":"input.keyboard","requiresApproval":true,"riskLevel":"high"}])");

  bridge.pair();
  // The mode set as "danger full access" is reported as "yolo".
  bridge.setMode("danger full access");
  ASSERT_EQ(bridge.authedPost("/emergency-stop").status, 200);
  body = bridge.get("/health").json();
  EXPECT_EQ(*body.find("status"), Json("paused"));
  EXPECT_EQ(*body.find("paired"), Json(true));
  EXPECT_EQ(*body.find("permissionMode"), Json("yolo"));
}

}  // namespace
}  // namespace havrel
