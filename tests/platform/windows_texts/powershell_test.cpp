#include "platform/windows_texts/powershell.h"

#include <string>

#include <gtest/gtest.h>

namespace havrel::platform {
namespace {

TEST(PowershellQuote, DoublesEverySingleQuoteCharacter) {
  struct Case {
    std::string value, quoted;
  } cases[] = {
      {"", "''"},
      {"it's", "'it''s'"},
      {"''", "''''''"},
      {"$env:HOME \"x\" `n", "'$env:HOME \"x\" `n'"},
      // The typographic single quotes also close a single-quoted string.
      {"a\u2018b\u2019c\u201ad\u201be\u201cf", "'a\u2018\u2018b\u2019\u2019c\u201a\u201ad\u201b\u201be\u201cf'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(powershellQuote(c.value), c.quoted) << c.value;
    // The same text without the enclosing apostrophes, for use inside one.
    EXPECT_EQ(powershellEscapeQuotes(c.value), c.quoted.substr(1, c.quoted.size() - 2)) << c.value;
  }
}

}  // namespace
}  // namespace havrel::platform
