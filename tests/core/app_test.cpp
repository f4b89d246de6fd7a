/*
 * Tests starting an App through newApp against an empty temporary data folder. The first start
 * writes config.json with a 43-character secret, mode "ask" and no tokens, and creates a sessions
 * folder; a later start reads the same file back. A stored permission mode is normalised on load,
 * and the file is rewritten only when its text changes. A damaged file is replaced with fresh
 * defaults. Environment variables choose the host, the port and extra trusted origins.
 */
#include "core/app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace havrel {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

// Builds the state with a clean environment pointing at a temporary folder.
class AppTest : public ::testing::Test {
 protected:
  // When newApp fails, records its message as a non-fatal failure and returns nullptr; otherwise
  // moves the App out of the result.
  std::unique_ptr<App> start() {
    auto app = newApp();
    EXPECT_TRUE(app.has_value()) << (app ? "" : app.error().message);
    return app ? std::move(*app) : nullptr;
  }
  TempFolder data;
  // Built after data because members initialise in declaration order and this reads data.path();
  // the nullopt entries unset the variables, so each test starts from the defaults.
  ScopedEnv env{{{"LOCAL_HAVREL_HOST", std::nullopt},
                 {"LOCAL_HAVREL_PORT", std::nullopt},
                 {"LOCAL_HAVREL_ALLOWED_ORIGINS", std::nullopt},
                 {"LOCAL_HAVREL_DATA", data.path()}}};
};

TEST_F(AppTest, FirstStartCreatesConfigAndSecondKeepsIt) {
  auto app = start();
  EXPECT_EQ(app->config.Secret.size(), 43u);
  EXPECT_EQ(data.read("config.json"),
            "{\n  \"secret\": \"" + app->config.Secret + "\",\n  \"permissionMode\": \"ask\",\n  \"trustedTokens\": []\n}");
  // The configuration's mode is a POSIX fact: app_posix_test.cpp.
  EXPECT_TRUE(std::filesystem::is_directory(data.file("sessions")));
  // A second App on the same folder, made while the first still exists, reads the stored secret
  // instead of generating one.
  EXPECT_EQ(start()->config.Secret, app->config.Secret);
  EXPECT_EQ(app->host, "127.0.0.1");
  // The port is kept as text, and 43117 is used when LOCAL_HAVREL_PORT is unset.
  EXPECT_EQ(app->port, "43117");
  EXPECT_EQ(app->logPath, data.file("tool-log.jsonl"));
}

TEST_F(AppTest, StoredModeIsNormalisedOnLoad) {
  struct Case {
    const char* stored;
    const char* loaded;
    bool rewritten;
  } cases[] = {{"Full Access", "yolo", true}, {"banana", "ask", true}, {"auto", "auto", false}, {" AUTO ", "auto", true}};
  for (const auto& c : cases) {
    std::string original = std::string("{\"secret\":\"s\",\"permissionMode\":\"") + c.stored + "\",\"trustedTokens\":[\"h\"]}";
    data.write("config.json", original);
    auto app = start();
    EXPECT_EQ(app->config.PermissionMode, c.loaded) << c.stored;
    // The stored tokens survive the rewrite of a normalised mode.
    EXPECT_EQ(app->config.TrustedTokens, std::vector<std::string>{"h"});
    // The stored text is compact and a written file is indented, so identical text means no write
    // happened at all.
    EXPECT_EQ(data.read("config.json") != original, c.rewritten) << c.stored;
  }
}

TEST_F(AppTest, DamagedConfigIsReplacedWhole) {
  // An empty, missing or numeric secret, text that is not JSON, tokens given as a string and an
  // array at the top all get a fresh secret; the stored token "h" is dropped.
  for (const char* damaged : {"{\"secret\":\"\",\"trustedTokens\":[\"h\"]}", "{\"trustedTokens\":[\"h\"]}", "not json",
                              "{\"secret\":5}", "{\"secret\":\"s\",\"trustedTokens\":\"h\"}", "[]"}) {
    data.write("config.json", damaged);
    auto app = start();
    EXPECT_EQ(app->config.Secret.size(), 43u) << damaged;
    EXPECT_TRUE(app->config.TrustedTokens.empty()) << damaged;
    EXPECT_EQ(app->config.PermissionMode, "ask");
  }
}

TEST_F(AppTest, EnvironmentSetsAddressAndOrigins) {
  ScopedEnv address({{"LOCAL_HAVREL_HOST", " ::1 "},
                     {"LOCAL_HAVREL_PORT", "   "},
                     {"LOCAL_HAVREL_ALLOWED_ORIGINS", " https://a.example , ,http://b.example:8080,"}});
  auto app = start();
  EXPECT_EQ(app->host, "::1");
  // A port of only spaces trims to nothing and falls back to 43117.
  EXPECT_EQ(app->port, "43117");
  // An IPv6 host is put in brackets before the port.
  EXPECT_EQ(statusURL(app->host, app->port), "http://[::1]:43117/");
  // Items are trimmed and empty items between commas skipped, so the two listed origins join the
  // set, which holds 8 entries in all.
  EXPECT_EQ(app->trusted.size(), 8u);
  EXPECT_TRUE(app->trusted.contains("https://a.example"));
  EXPECT_TRUE(app->trusted.contains("http://b.example:8080"));
}

TEST(PermissionMode, Normalisation) {
  struct Case {
    const char* text;
    const char* mode;
  } cases[] = {{"yolo", "yolo"}, {" FULL ", "yolo"}, {"danger_full access", "yolo"}, {"完全访问权限", "yolo"},
               {"unrestricted please", "yolo"}, {"ask but full-access", "yolo"}, {"Manual", "ask"}, {"prompt", "ask"},
               {"confirm", "ask"}, {"automatic", "auto"}, {"auto mode", ""}, {"", ""}, {"fully", ""}};
  // Any mention of full access wins, even after "ask"; text it cannot place gives "", as "auto
  // mode" and "fully" show, while "automatic" and "full" are placed.
  for (const auto& c : cases) EXPECT_EQ(normalizePermissionMode(c.text), c.mode) << c.text;
  EXPECT_EQ(normalizePermissionModeOrAsk("whatever"), "ask");
}

}  // namespace
}  // namespace havrel
