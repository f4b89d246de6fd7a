/*
 * Checks that nowISO gives RFC 3339 text with whole seconds and a Z or ±hh:mm offset.
 */
#include "core/time_text.h"

#include <gtest/gtest.h>

#include <regex>

namespace havrel {
namespace {

TEST(TimeText, NowIsRfc3339WithWholeSeconds) {
  std::regex form(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))");
  EXPECT_TRUE(std::regex_match(nowISO(), form)) << nowISO();
}

}  // namespace
}  // namespace havrel
