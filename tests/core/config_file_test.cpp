// What config.json may hold: a member of the wrong kind refuses the whole
// file (a new one replaces it), a null or an unknown member is passed over.
#include "core/approvals_at.h"
#include "core/config_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "support/temp_folder.h"

namespace havrel {
namespace {

using testing::TempFolder;

// One stored text and what the store makes of it; when accepted is false, a new secret of 43
// characters is expected instead of "s".
struct ConfigCase {
  const char* text;
  bool accepted;  // the stored secret "s" is kept
  std::vector<std::string> tokens;
};

// A null inside the token array reads as an empty string. A null secret is refused like a missing
// one, whereas a null mode or token list is passed over.
const ConfigCase kConfigCases[] = {
    {R"({"secret":"s"})", true, {}},
    {R"({"secret":"s","permissionMode":null,"trustedTokens":null})", true, {}},
    {R"({"secret":"s","trustedTokens":[null,"a"]})", true, {"", "a"}},
    {R"({"secret":"s","trustedTokens":[]})", true, {}},
    {R"({"secret":"s","other":5,"more":{"x":[1]}})", true, {}},
    {R"({"secret":"s","permissionMode":5})", false, {}},
    {R"({"secret":"s","permissionMode":true})", false, {}},
    {R"({"secret":"s","permissionMode":{}})", false, {}},
    {R"({"secret":"s","trustedTokens":["a",1]})", false, {}},
    {R"({"secret":"s","trustedTokens":[["a"]]})", false, {}},
    {R"({"secret":"s","trustedTokens":{}})", false, {}},
    {R"({"secret":"s","trustedTokens":"a"})", false, {}},
    {R"({"secret":["s"]})", false, {}},
    {R"({"secret":null,"trustedTokens":["a"]})", false, {}},
    {R"("s")", false, {}},
    {R"(null)", false, {}},
    {R"([{"secret":"s"}])", false, {}},
};

TEST(ConfigFile, LoadedOrReplacedWhole) {
  TempFolder data;
  for (const auto& c : kConfigCases) {
    data.write("config.json", c.text);
    // A new store for each case, so nothing carries over from the previous file.
    ConfigStore store(data.file("config.json"), data.path());
    // Loading succeeds even for a refused file, because writing its replacement is part of
    // loading.
    ASSERT_TRUE(store.load().has_value()) << c.text;
    const Config config = store.snapshot();
    if (c.accepted) {
      EXPECT_EQ(config.Secret, "s") << c.text;
    } else {
      EXPECT_EQ(config.Secret.size(), 43u) << c.text;
    }
    EXPECT_EQ(config.TrustedTokens, c.tokens) << c.text;
    // No case stores a mode, and a replacement starts at "ask", so every case loads "ask".
    EXPECT_EQ(config.PermissionMode, "ask") << c.text;
  }
}

// The decoder itself: a null text is accepted (and changes nothing), a null
// member leaves what the record held.
TEST(ConfigFile, DecodeKeepsWhatNullsLeave) {
  struct Case {
    const char* text;
    bool decoded;
    Config expected;
  } cases[] = {
      {"null", true, {"old", "auto", {"t"}}},
      {R"({"secret":null,"permissionMode":null,"trustedTokens":null})", true, {"old", "auto", {"t"}}},
      {R"({"secret":"s","trustedTokens":[null,"a"]})", true, {"s", "auto", {"", "a"}}},
      {R"({"permissionMode":"yolo","trustedTokens":[]})", true, {"old", "yolo", {}}},
      {R"({"secret":"s","permissionMode":5})", false, {}},
      {R"({"secret":"s","trustedTokens":["a",1]})", false, {}},
      {"[]", false, {}},
      {"not json", false, {}},
  };
  for (const auto& c : cases) {
    // Field order is Secret, PermissionMode, TrustedTokens, as the checks below read them.
    Config config{"old", "auto", {"t"}};
    EXPECT_EQ(decodeConfig(c.text, config), c.decoded) << c.text;
    // A refused decode promises nothing about the record, so it is not checked.
    if (!c.decoded) continue;
    EXPECT_EQ(config.Secret, c.expected.Secret) << c.text;
    EXPECT_EQ(config.PermissionMode, c.expected.PermissionMode) << c.text;
    EXPECT_EQ(config.TrustedTokens, c.expected.TrustedTokens) << c.text;
  }
}

TEST(ConfigFile, EncodeWritesDeclaredOrderAndReadsBack) {
  Config config{"s\"<", "ask", {"a", ""}};
  std::string text = encodeConfig(config);
  EXPECT_EQ(text,
            "{\n  \"secret\": \"s\\\"\\u003c\",\n  \"permissionMode\": \"ask\",\n  \"trustedTokens\": [\n    \"a\",\n  "
            "  \"\"\n  ],\n  \"approvalsAt\": \"page\"\n}");
  Config back;
  // The escaped secret and the empty token both decode back exactly.
  ASSERT_TRUE(decodeConfig(text, back));
  EXPECT_EQ(back.Secret, config.Secret);
  EXPECT_EQ(back.TrustedTokens, config.TrustedTokens);
  // An empty token list is written as [] on one line.
  EXPECT_EQ(encodeConfig(Config{"x", "yolo", {}}),
            "{\n  \"secret\": \"x\",\n  \"permissionMode\": \"yolo\",\n  \"trustedTokens\": [],\n  \"approvalsAt\": \"page\"\n}");
}

// An older file has no approvalsAt and must keep its secret and pairing; a
// member of the wrong kind or an unknown place reads as "page" in the store.
TEST(ConfigFile, ApprovalsAtIsReadLeniently) {
  struct Case {
    std::string text;
    std::string stored;
    ApprovalsAt place;
  };
  // The decoder stores approvalsAt text as found: a number is kept as "3", and only a null or a
  // missing member gives "page". parseApprovalsAt yields no value for "desk" or "3", so value_or
  // falls back to Page.
  const std::vector<Case> cases = {
      {R"({"secret": "s", "permissionMode": "ask", "trustedTokens": ["t"]})", "page", ApprovalsAt::Page},
      {R"({"secret": "s", "permissionMode": "ask", "trustedTokens": ["t"], "approvalsAt": "machine"})", "machine",
       ApprovalsAt::Machine},
      {R"({"secret": "s", "permissionMode": "ask", "trustedTokens": ["t"], "approvalsAt": "desk"})", "desk",
       ApprovalsAt::Page},
      {R"({"secret": "s", "permissionMode": "ask", "trustedTokens": ["t"], "approvalsAt": 3})", "3",
       ApprovalsAt::Page},
      {R"({"secret": "s", "permissionMode": "ask", "trustedTokens": ["t"], "approvalsAt": null})", "page",
       ApprovalsAt::Page},
  };
  for (const Case& c : cases) {
    Config config;
    ASSERT_TRUE(decodeConfig(c.text, config)) << c.text;
    EXPECT_EQ(config.Secret, "s") << c.text;
    EXPECT_EQ(config.TrustedTokens, std::vector<std::string>{"t"}) << c.text;
    EXPECT_EQ(config.ApprovalsAt, c.stored) << c.text;
    EXPECT_EQ(parseApprovalsAt(config.ApprovalsAt).value_or(ApprovalsAt::Page), c.place) << c.text;
  }
}

}  // namespace
}  // namespace havrel
