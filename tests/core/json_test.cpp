/*
 * Pins the JSON writer and reader: number text, key order, escaping, the precomputed compact size,
 * and what parsing accepts and refuses. Writing is checked through encodeJsonCompact,
 * encodeJsonIndented and encodeJson, and the last gives no value for a number JSON cannot hold.
 * compactJsonSize must predict the compact text's length to the byte. Parsed numbers come back as
 * doubles.
 */
#include "core/json.h"

#include <gtest/gtest.h>

namespace havrel {
namespace {

TEST(Json, NumbersUseShortestRoundTripForm) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{5, "5"}, {0.5, "0.5"}, {-2.25, "-2.25"}, {1e21, "1e+21"}, {1e20, "100000000000000000000"},
               {1e-7, "1e-7"}, {1e-6, "0.000001"}, {0.1, "0.1"}, {123456789.125, "123456789.125"},
               {1.5e-10, "1.5e-10"}, {0, "0"}};
  // The switch to exponent form lies between the shown cases: 1e20 is written in full but 1e21 as
  // "1e+21", and 1e-6 in full but 1e-7 as "1e-7".
  for (const auto& c : cases) EXPECT_EQ(formatJsonNumber(c.value), c.text) << c.value;
  // An integer Json keeps every digit: 9007199254740993 is 2^53 + 1, which a double cannot hold
  // exactly.
  EXPECT_EQ(encodeJsonCompact(Json(int64_t{9007199254740993})), "9007199254740993");
}

TEST(Json, WriterOrdersMapsAndKeepsRecordOrder) {
  // Map keys come out in byte order, so "B" precedes "a" and the two-byte key "\xc3\xa9" comes
  // last.
  JsonMap map{{"b", 1}, {"a", JsonArray{}}, {"\xc3\xa9", JsonMap{}}, {"B", nullptr}};
  EXPECT_EQ(encodeJsonCompact(map), R"({"B":null,"a":[],"b":1,"é":{}})");
  // A record keeps the order of its add calls, and the indented form puts each member on its own
  // line, two spaces deeper per level.
  JsonRecord record;
  record.add("z", true).add("a", JsonArray{Json(1), Json("x")});
  EXPECT_EQ(encodeJsonIndented(record), "{\n  \"z\": true,\n  \"a\": [\n    1,\n    \"x\"\n  ]\n}");
}

TEST(Json, WriterEscapesHtmlControlAndInvalidUtf8) {
  std::string text = "<a href='x'>&\"\\\n\t\x01\xff\xe2\x80\xa8ok\xe4\xbd\xa0";
  EXPECT_EQ(encodeJsonCompact(Json(text)),
            R"("\u003ca href='x'\u003e\u0026\"\\\n\t\u0001\ufffd\u2028ok你")");
  // Surrogate halves and overlong forms are invalid UTF-8 too.
  EXPECT_EQ(encodeJsonCompact(Json(std::string("\xed\xa0\x80\xc0\xaf"))), R"("\ufffd\ufffd\ufffd\ufffd\ufffd")");
  // A non-finite double has no JSON form, so encodeJson gives no value rather than text.
  EXPECT_FALSE(encodeJson(Json(std::numeric_limits<double>::infinity()), false).has_value());
}

// The size is found without writing; it must match the written text for
// every byte a text can hold, in keys as in values.
TEST(Json, CompactSizeMatchesTheWrittenText) {
  // One string holding each byte value from 0 to 255, so controls, quotes and invalid UTF-8 are
  // all counted.
  std::string everyByte;
  for (int c = 0; c < 256; ++c) everyByte.push_back(static_cast<char>(c));
  std::string mixed = "<a>&\"\\\n\x7f\xff\xe2\x80\xa8\xe2\x80\xa9\xe4\xbd\xa0\xf0\x9f\x98\x80\xed\xa0\x80";
  JsonRecord record;
  record.add(mixed, JsonArray{Json(everyByte), Json(int64_t{-42}), Json(0.25), Json(true), Json(nullptr)});
  const Json values[] = {Json(everyByte), Json(mixed), Json(JsonMap{{everyByte, Json(mixed)}}), Json(record),
                         Json(JsonArray{}), Json(int64_t{INT64_MIN})};
  for (const Json& value : values) {
    ASSERT_TRUE(compactJsonSize(value).has_value());
    EXPECT_EQ(*compactJsonSize(value), encodeJsonCompact(value).size());
  }
  // The string_view overload sizes a lone string as it would be written, quotes and escapes
  // included.
  EXPECT_EQ(compactJsonSize(std::string_view(mixed)), encodeJsonCompact(Json(mixed)).size());
  // A NaN nested in an array leaves no size, matching the failure to encode it.
  EXPECT_FALSE(compactJsonSize(Json(JsonArray{Json(std::numeric_limits<double>::quiet_NaN())})).has_value());
}

TEST(Json, ReaderMakesDoublesAndMaps) {
  auto parsed = parseJson(R"({"n": 12, "big": 12345678901234567890, "f": -0.5e1, "s": "\u00e9\ud83d\ude00",
                             "a": [true, null], "dup": 1, "dup": 2})");
  ASSERT_TRUE(parsed.has_value());
  const Json& v = *parsed;
  // Even an integer literal is read as a double, and 12345678901234567890, past the int64 range,
  // as its nearest double.
  EXPECT_TRUE(v.find("n")->isDouble());
  EXPECT_EQ(v.find("n")->asDouble(), 12);
  EXPECT_EQ(v.find("big")->asDouble(), 12345678901234567890.0);
  EXPECT_EQ(v.find("f")->asDouble(), -5);
  EXPECT_EQ(v.find("s")->asString(), "é😀");
  // With a repeated key, the later value wins.
  EXPECT_EQ(v.find("dup")->asDouble(), 2);
  EXPECT_EQ(encodeJsonCompact(*v.find("a")), "[true,null]");
}

TEST(Json, ReaderRefusesWhatIsNotOneJsonValue) {
  // Refused: empty input, an unclosed object, trailing text, a trailing comma, single quotes, a
  // number overflowing a double, a misspelt literal, an unknown escape and a missing colon.
  for (std::string bad : {"", "{", "{} x", "[1,]", "{'a':1}", "1e400", "-1e400", "nul", "\"\\x\"", "{\"a\" 1}"})
    EXPECT_FALSE(parseJson(bad).has_value()) << bad;
  EXPECT_TRUE(parseJson(" {} \n").has_value());
  EXPECT_TRUE(parseJson("1e-400").has_value());  // underflow reads as zero
  // Nesting depth is bounded: 100000 open brackets are refused while 500 are accepted, so the
  // limit lies between them.
  std::string deep(100000, '[');
  EXPECT_FALSE(parseJson(deep + std::string(100000, ']')).has_value());
  std::string ok(500, '[');
  EXPECT_TRUE(parseJson(ok + std::string(500, ']')).has_value());
  // Invalid UTF-8 in a string is kept as bytes and written as U+FFFD.
  auto raw = parseJson("\"a\xff\"");
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->asString(), "a\xff");
}

}  // namespace
}  // namespace havrel
