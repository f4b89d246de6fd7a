#include "text/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace havrel {
namespace {

TEST(Lines, SplitLines) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string text;
    Lines lines;
  } cases[] = {
      {"", {}}, {"\n", {}}, {"a", {"a"}}, {"a\n", {"a"}}, {"a\n\n", {"a", ""}}, {"\n\n", {"", ""}},
      {"a\r\nb\r\n", {"a", "b"}}, {"a\rb", {"a\rb"}}, {"x\r\n\r\n", {"x", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitLines(c.text), c.lines) << c.text;
}

}  // namespace
}  // namespace havrel
