/*
 * Checks the helpers that coerce JSON argument values into strings, integers and flags, along with
 * key lookup and clamping.
 */
#include "core/args.h"

#include <gtest/gtest.h>

namespace havrel {
namespace {

TEST(Args, StringValue) {
  EXPECT_EQ(stringValue(Json("  a ")), "  a ");
  // A double is printed without a trailing ".0" or an exponent, even for 1e21.
  EXPECT_EQ(stringValue(Json(42.0)), "42");
  EXPECT_EQ(stringValue(Json(1.25)), "1.25");
  EXPECT_EQ(stringValue(Json(1e21)), "1000000000000000000000");
  EXPECT_EQ(stringValue(Json(false)), "false");
  // An int64 Json gives "" here, although intValue reads the same kind.
  EXPECT_EQ(stringValue(Json(int64_t{7})), "");
  EXPECT_EQ(stringValue(Json(JsonArray{Json("x")})), "");
  EXPECT_EQ(stringValue(Json()), "");
  EXPECT_EQ(defaultString(Json("   "), "fb"), "fb");
  EXPECT_EQ(defaultString(Json(" a "), "fb"), " a ");
  EXPECT_EQ(defaultString(Json(), "fb"), "fb");
}

TEST(Args, IntValue) {
  struct Case {
    Json value;
    int64_t expected;
  } cases[] = {
      {Json("12"), 12}, {Json("-12"), -12}, {Json("+3"), 3}, {Json(" 12"), -1}, {Json("1.5"), -1},
      {Json("0x10"), -1}, {Json(""), -1}, {Json("-"), -1}, {Json("9223372036854775808"), -1},
      {Json("-9223372036854775808"), INT64_MIN}, {Json(7.99), 7}, {Json(-2.9), -2}, {Json(true), -1},
      {Json(), -1}, {Json(int64_t{5}), 5}, {Json(JsonMap{}), -1}, {Json(1e300), INT64_MAX},
  };
  // A string must be an optional sign followed by digits, with no spaces, hex or decimal point,
  // and must fit in int64. A double truncates toward zero and saturates, so 1e300 gives INT64_MAX.
  for (const auto& c : cases) EXPECT_EQ(intValue(c.value, -1), c.expected) << encodeJsonCompact(c.value);
}

TEST(Args, FlagsKeysAndClamp) {
  EXPECT_TRUE(boolValue(Json(true)));
  // Only a JSON true counts; the string "true" and the number 1 do not.
  EXPECT_FALSE(boolValue(Json("true")));
  EXPECT_FALSE(boolValue(Json(1.0)));
  // A key whose value is null still counts as present.
  JsonMap args{{"a", nullptr}};
  EXPECT_TRUE(hasKey(args, "a"));
  EXPECT_FALSE(hasKey(args, "b"));
  EXPECT_EQ(clamp(-5, 1, 10), 1);
  EXPECT_EQ(clamp(50, 1, 10), 10);
  EXPECT_EQ(clamp(5, 1, 10), 5);
}

}  // namespace
}  // namespace havrel
