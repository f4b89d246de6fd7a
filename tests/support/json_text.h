#pragma once
// The value of a JSON text written by the test itself; a text that does not
// parse fails the test and gives null.
#include <gtest/gtest.h>

#include <string_view>

#include "core/json.h"

namespace havrel::testing {

inline Json parsed(std::string_view text) {
  auto value = parseJson(text);
  EXPECT_TRUE(value.has_value()) << "not JSON: " << text;
  return value ? *value : Json();
}

}  // namespace havrel::testing
