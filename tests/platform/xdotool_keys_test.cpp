#include "platform/xdotool_keys.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace havrel::platform {
namespace {

using Steps = std::vector<std::vector<std::string>>;

std::vector<std::string> key(std::vector<std::string> names) {
  names.insert(names.begin(), {"xdotool", "key", "--"});
  return names;
}
std::vector<std::string> type(const std::string& text) { return {"xdotool", "type", "--", text}; }

TEST(XdotoolKeys, NotationBecomesKeyAndTypeSteps) {
  struct Case {
    std::string keys;
    Steps steps;
  } cases[] = {
      {"hello world", {type("hello world")}},
      {"abc~", {type("abc"), key({"Return"})}},
      {"{ENTER}{tab}{F5}", {key({"Return", "Tab", "F5"})}},
      {"{LEFT 3}x", {key({"Left", "Left", "Left"}), type("x")}},
      {"^a^c", {key({"ctrl+a", "ctrl+c"})}},
      {"+(ab)c", {key({"shift+a", "shift+b"}), type("c")}},
      {"^+{END}", {key({"ctrl+shift+End"})}},
      {"%(f{DOWN 2})", {key({"alt+f", "alt+Down", "alt+Down"})}},
      {"{+}{^}{%}{~}{(}{)}{{}{}}{[}{]}", {type("+^%~(){}[]")}},
      {"{a 3}{ }", {type("aaa ")}},
      {"^{+}", {key({"ctrl+plus"})}},
      {"line1\nline2\r\nx\ty", {type("line1"), key({"Return"}), type("line2"), key({"Return"}), type("x"),
                                key({"Tab"}), type("y")}},
      {"\"quoted\" and \\back", {type("\"quoted\" and \\back")}},
      {"\xe4\xbd\xa0", {type("\xe4\xbd\xa0")}},
      {"^\xc3\xa9", {key({"ctrl+U00E9"})}},
      {"{LEFT 0}", {}},
  };
  for (const auto& c : cases) {
    auto steps = xdotoolKeySteps(c.keys);
    ASSERT_TRUE(steps.has_value()) << c.keys << ": " << steps.error().message;
    EXPECT_EQ(*steps, c.steps) << c.keys;
  }
}

TEST(XdotoolKeys, MalformedNotationIsAnError) {
  struct Case {
    std::string keys, error;
  } cases[] = {
      {"{ENTER", "keys: unclosed {"},
      {"{", "keys: unclosed {"},
      {"{NOPE}", "keys: unknown key {NOPE}"},
      {"{LEFT x}", "keys: bad repeat count in {LEFT x}"},
      {"{LEFT 99999999}", "keys: repeat count over 10000"},
      {"+(ab", "keys: ( without )"},
      {"ab)", "keys: ) without ("},
      {"abc^", "keys: modifier without a key"},
  };
  for (const auto& c : cases) {
    auto steps = xdotoolKeySteps(c.keys);
    ASSERT_FALSE(steps.has_value()) << c.keys;
    EXPECT_EQ(steps.error().message, c.error);
  }
}

}  // namespace
}  // namespace havrel::platform
