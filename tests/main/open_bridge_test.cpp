/*
 * Tests openBridge against a temporary data folder, with the host, port and origin variables unset
 * by the fixture. Each start() opens a new Bridge over the same folder, so a second start sees
 * what the first wrote. The tests cover the config.json a first start writes and a second one
 * keeps, the normalising of a stored permission mode, the whole replacement of damaged
 * configuration, and address and origins read from the environment. parsePermissionMode is also
 * checked on its own.
 */
#include "main/bridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/test_environment.h"

namespace havrel {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

// Opens the bridge with a clean environment pointing at a temporary folder.
class OpenBridge : public ::testing::Test {
 protected:
  // On failure records the error as a non-fatal failure and returns null.
  std::unique_ptr<Bridge> start() {
    auto app = openBridge(world);
    EXPECT_TRUE(app.has_value()) << (app ? "" : app.error().message);
    return app ? std::move(*app) : nullptr;
  }
  TempFolder data;
  testing::TestEnvironment world;
  // Members initialise in declaration order, so data exists before env reads data.path().
  ScopedEnv env{{{"LOCAL_HAVREL_HOST", std::nullopt},
                 {"LOCAL_HAVREL_PORT", std::nullopt},
                 {"LOCAL_HAVREL_ALLOWED_ORIGINS", std::nullopt},
                 {"LOCAL_HAVREL_DATA", data.path()}}};
};

TEST_F(OpenBridge, FirstStartCreatesConfigAndSecondKeepsIt) {
  auto app = start();
  EXPECT_EQ(app->config.secret().size(), 43u);
  // A fresh file holds the defaults: mode "ask", no trusted tokens, approvals at "page".
  EXPECT_EQ(data.read("config.json"),
            "{\n  \"secret\": \"" + app->config.secret() + "\",\n  \"permissionMode\": \"ask\",\n  \"trustedTokens\": [],\n  "
            "\"approvalsAt\": \"page\"\n}");
  // The configuration's mode is a POSIX fact: open_bridge_posix_test.cpp.
  EXPECT_TRUE(std::filesystem::is_directory(data.file("sessions")));
  // The second start reads the stored secret instead of making a new one.
  EXPECT_EQ(start()->config.secret(), app->config.secret());
  EXPECT_EQ(app->settings.host, "127.0.0.1");
  // With the variables unset, the host and port fall back to these defaults.
  EXPECT_EQ(app->settings.port, "43117");
  EXPECT_EQ(app->settings.logPath, data.file("tool-log.jsonl"));
}

TEST_F(OpenBridge, StoredModeIsNormalisedOnLoad) {
  struct Case {
    const char* stored;
    const char* loaded;
    bool rewritten;
  } cases[] = {{"Full Access", "yolo", true}, {"banana", "ask", true}, {"auto", "auto", false}, {" AUTO ", "auto", true}};
  for (const auto& c : cases) {
    std::string original = std::string("{\"secret\":\"s\",\"permissionMode\":\"") + c.stored + "\",\"trustedTokens\":[\"h\"]}";
    data.write("config.json", original);
    auto app = start();
    EXPECT_EQ(app->config.snapshot().PermissionMode, c.loaded) << c.stored;
    // Normalising the mode keeps the trusted tokens.
    EXPECT_EQ(app->config.snapshot().TrustedTokens, std::vector<std::string>{"h"});
    EXPECT_EQ(data.read("config.json") != original, c.rewritten) << c.stored;
  }
}

TEST_F(OpenBridge, DamagedConfigIsReplacedWhole) {
  // Empty or missing secret, text that is not JSON, a secret that is not a string, tokens that are
  // not an array, and a top-level array all count as damaged.
  for (const char* damaged : {"{\"secret\":\"\",\"trustedTokens\":[\"h\"]}", "{\"trustedTokens\":[\"h\"]}", "not json",
                              "{\"secret\":5}", "{\"secret\":\"s\",\"trustedTokens\":\"h\"}", "[]"}) {
    data.write("config.json", damaged);
    auto app = start();
    EXPECT_EQ(app->config.secret().size(), 43u) << damaged;
    // The stored token "h" is dropped too, since the whole file is replaced.
    EXPECT_TRUE(app->config.snapshot().TrustedTokens.empty()) << damaged;
    EXPECT_EQ(app->config.snapshot().PermissionMode, "ask");
  }
}

TEST_F(OpenBridge, EnvironmentSetsAddressAndOrigins) {
  // Host spaces are trimmed, a blank port falls back to the default, and blank entries between
  // commas are skipped.
  ScopedEnv address({{"LOCAL_HAVREL_HOST", " ::1 "},
                     {"LOCAL_HAVREL_PORT", "   "},
                     {"LOCAL_HAVREL_ALLOWED_ORIGINS", " https://a.example , ,http://b.example:8080,"}});
  auto app = start();
  EXPECT_EQ(app->settings.host, "::1");
  EXPECT_EQ(app->settings.port, "43117");
  // An IPv6 host is bracketed in the URL.
  EXPECT_EQ(statusURL(app->settings.host, app->settings.port), "http://[::1]:43117/");
  // The two listed origins are among eight, so the set holds six others besides them.
  EXPECT_EQ(app->settings.trustedOrigins.size(), 8u);
  EXPECT_TRUE(app->settings.trustedOrigins.contains("https://a.example"));
  EXPECT_TRUE(app->settings.trustedOrigins.contains("http://b.example:8080"));
}

TEST(PermissionMode, Normalisation) {
  struct Case {
    const char* text;
    const char* mode;
  } cases[] = {{"yolo", "yolo"}, {" FULL ", "yolo"}, {"danger_full access", "yolo"}, {"完全访问权限", "yolo"},
               {"unrestricted please", "yolo"}, {"ask but full-access", "yolo"}, {"Manual", "ask"}, {"prompt", "ask"},
               {"confirm", "ask"}, {"automatic", "auto"}, {"auto mode", ""}, {"", ""}, {"fully", ""}};
  for (const auto& c : cases) {
    std::optional<PermissionMode> mode = parsePermissionMode(c.text);
    // No mode is shown as the empty string, as for "auto mode", "" and "fully".
    EXPECT_EQ(mode ? std::string(permissionModeName(*mode)) : "", c.mode) << c.text;
  }
}

}  // namespace
}  // namespace havrel
