/*
 * Checks that truncate cuts by bytes, appending "\n..." only past the limit, even inside a
 * character.
 */
#include "text/plain_text.h"

#include <gtest/gtest.h>

#include <string>

namespace havrel {
namespace {

TEST(PlainText, TruncateCutsBytes) {
  std::string text(4001, 'x');
  EXPECT_EQ(truncate(text, 4000), std::string(4000, 'x') + "\n...");
  EXPECT_EQ(truncate(text.substr(0, 4000), 4000), text.substr(0, 4000));
  EXPECT_EQ(truncate("你好", 4), "你\xe5\n...");
}

}  // namespace
}  // namespace havrel
