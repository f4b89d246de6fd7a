#include "text/plain_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace havrel {
namespace {

TEST(PlainText, TruncateCutsBytes) {
  std::string text(4001, 'x');
  EXPECT_EQ(truncate(text, 4000), std::string(4000, 'x') + "\n...");
  EXPECT_EQ(truncate(text.substr(0, 4000), 4000), text.substr(0, 4000));
  EXPECT_EQ(truncate("你好", 4), "你\xe5\n...");
}

TEST(PlainText, ReplaceFirstOccurrenceOnly) {
  struct Case {
    const char* text;
    const char* search;
    const char* replacement;
    std::optional<std::string> expected;
  } cases[] = {
      {"a b a", "a", "x", "x b a"},     {"aaa", "aa", "b", "ba"},           {"end", "nd", "", "e"},
      {"x", "x", "yy", "yy"},           {"abc", "abcd", "z", std::nullopt}, {"", "a", "b", std::nullopt},
      {"a\r\nb", "\r\n", "\n", "a\nb"},
  };
  for (const auto& c : cases) EXPECT_EQ(replaceFirst(c.text, c.search, c.replacement), c.expected) << c.text;
}

}  // namespace
}  // namespace havrel
