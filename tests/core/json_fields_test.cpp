/*
 * Pins how the field readers treat each kind of JSON value under the Strict and Lenient rules.
 * Each case builds {"k": member}, or {} when the member is absent, and reads k twice. The Strict
 * read's return says whether the value was accepted. The Lenient read returns true in every case.
 * Under Strict, an absent or null member leaves the field as it was, and a value of the wrong kind
 * is refused and also leaves it as it was. Under Lenient the field is always written, with an
 * empty or false default for what cannot be turned into the field's kind.
 */
#include "core/json_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace havrel {
namespace {

// A parse failure is recorded as a test failure but still returns an empty Json, so the remaining
// checks run instead of dereferencing an empty result.
Json object(const char* text) {
  auto parsed = parseJson(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : Json();
}

TEST(JsonFields, TextUnderEachRule) {
  struct Case {
    const char* member;  // the value of "k"; nullptr: absent
    bool strictRead;
    std::string strict;  // the field after a strict read that started as "old"
    std::string lenient;
  } cases[] = {
      {nullptr, true, "old", ""},   {"null", true, "old", ""},      {"\"t\"", true, "t", "t"},
      {"1.5", false, "old", "1.5"}, {"true", false, "old", "true"}, {"[\"t\"]", false, "old", ""},
      {"{}", false, "old", ""},
  };
  // Lenient writes numbers and booleans as their JSON text (1.5 gives "1.5", true gives "true")
  // but arrays and objects as an empty string.
  for (const auto& c : cases) {
    std::string text = c.member ? std::string("{\"k\":") + c.member + "}" : "{}";
    Json o = object(text.c_str());
    std::string strict = "old";
    EXPECT_EQ(readTextField(o, "k", FieldRule::Strict, strict), c.strictRead) << text;
    EXPECT_EQ(strict, c.strict) << text;
    std::string lenient = "old";
    EXPECT_TRUE(readTextField(o, "k", FieldRule::Lenient, lenient)) << text;
    EXPECT_EQ(lenient, c.lenient) << text;
  }
}

TEST(JsonFields, FlagUnderEachRule) {
  struct Case {
    const char* member;
    bool strictRead;
    bool strict;  // the field after a strict read that started true
    bool lenient;
  } cases[] = {
      {nullptr, true, true, false}, {"null", true, true, false},      {"false", true, false, false},
      {"true", true, true, true},   {"\"true\"", false, true, false}, {"1", false, true, false},
  };
  // Lenient yields true only for JSON true: the string "true", the number 1, null and an absent
  // member all give false, while Strict refuses the first two and leaves the field alone for the
  // last two.
  for (const auto& c : cases) {
    std::string text = c.member ? std::string("{\"k\":") + c.member + "}" : "{}";
    Json o = object(text.c_str());
    bool strict = true;
    EXPECT_EQ(readBoolField(o, "k", FieldRule::Strict, strict), c.strictRead) << text;
    EXPECT_EQ(strict, c.strict) << text;
    bool lenient = true;
    EXPECT_TRUE(readBoolField(o, "k", FieldRule::Lenient, lenient)) << text;
    EXPECT_EQ(lenient, c.lenient) << text;
  }
}

TEST(JsonFields, TextArrayUnderEachRule) {
  using Texts = std::vector<std::string>;
  struct Case {
    const char* member;
    bool strictRead;
    Texts strict;  // the field after a strict read that started as {"old"}
    Texts lenient;
  } cases[] = {
      {nullptr, true, {"old"}, {}},
      {"null", true, {"old"}, {}},
      {"[]", true, {}, {}},
      {"[\"a\",null]", true, {"a", ""}, {"a", ""}},
      {"[\"a\",2]", false, {"old"}, {"a", "2"}},
      {"[{}]", false, {"old"}, {""}},
      {"\"a\"", false, {"old"}, {}},
  };
  // A null element becomes an empty string under both rules, so ["a",null] reads as {"a",""};
  // under Strict any other non-string element refuses the whole array and keeps {"old"}, while
  // Lenient writes 2 as "2", an object element as "" and a non-array member as an empty list.
  for (const auto& c : cases) {
    std::string text = c.member ? std::string("{\"k\":") + c.member + "}" : "{}";
    Json o = object(text.c_str());
    Texts strict{"old"};
    EXPECT_EQ(readTextArrayField(o, "k", FieldRule::Strict, strict), c.strictRead) << text;
    EXPECT_EQ(strict, c.strict) << text;
    Texts lenient{"old"};
    EXPECT_TRUE(readTextArrayField(o, "k", FieldRule::Lenient, lenient)) << text;
    EXPECT_EQ(lenient, c.lenient) << text;
  }
}

// readTextFields goes through the keys in the order given and returns the key of the first
// refusal, or an empty string when none is refused; under Strict it stops there, so c is never
// written while a, read before b, keeps its value.
TEST(JsonFields, SeveralTextsStopAtTheFirstRefused) {
  Json o = object(R"({"a":"1","b":2,"c":"3"})");
  std::string a, b, c;
  EXPECT_EQ(readTextFields(o, {{"a", &a}, {"b", &b}, {"c", &c}}, FieldRule::Strict), "b");
  EXPECT_EQ(a, "1");
  EXPECT_EQ(c, "");
  EXPECT_EQ(readTextFields(o, {{"a", &a}, {"b", &b}, {"c", &c}}, FieldRule::Lenient), "");
  EXPECT_EQ(b, "2");
  EXPECT_EQ(c, "3");
}

TEST(JsonFields, NumbersArraysAndMembersOfNonObjects) {
  Json o = object(R"({"n":"12","d":2.9,"x":{},"arr":[1],"notArr":{"a":1}})");
  // Numeric text is accepted ("12" gives 12) and a fraction is dropped (2.9 gives 2); an object or
  // an absent member gives 0.
  EXPECT_EQ(intField(o, "n"), 12);
  EXPECT_EQ(intField(o, "d"), 2);
  EXPECT_EQ(intField(o, "x"), 0);
  EXPECT_EQ(intField(o, "absent"), 0);
  EXPECT_EQ(arrayField(o, "arr").size(), 1u);
  EXPECT_TRUE(arrayField(o, "notArr").empty());
  EXPECT_TRUE(memberOrNull(o, "absent").isNull());
  EXPECT_TRUE(memberOrNull(o, "x").isMap());
  // Member lookups on an array find nothing: memberOrNull gives null even for the key "0", and a
  // Strict text read reports success and leaves the field unchanged, as for an absent member.
  Json list = object("[1]");
  EXPECT_TRUE(memberOrNull(list, "0").isNull());
  std::string text = "old";
  EXPECT_TRUE(readTextField(list, "k", FieldRule::Strict, text));
  EXPECT_EQ(text, "old");
}

}  // namespace
}  // namespace havrel
