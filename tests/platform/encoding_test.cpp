/*
 * Checks the lowercase hex encoder, the padded standard base64 encoder and the unpadded URL-safe
 * base64 encoder against fixed byte strings. It also checks that base64Decode gives back the
 * original bytes from the padded form, and that it refuses malformed text with a message naming
 * the first offending byte.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/crypto.h"

namespace havrel::platform {
namespace {

// The vectors of RFC 4648, and bytes that use the last two symbols.
TEST(Encoding, HexAndBase64) {
  struct Case {
    std::string bytes, hex, base64, base64Url;
  } cases[] = {
      {"", "", "", ""},
      {"f", "66", "Zg==", "Zg"},
      {"fo", "666f", "Zm8=", "Zm8"},
      {"foo", "666f6f", "Zm9v", "Zm9v"},
      {"foob", "666f6f62", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "666f6f6261", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "666f6f626172", "Zm9vYmFy", "Zm9vYmFy"},
      {std::string("\xfb\xff\x00", 3), "fbff00", "+/8A", "-_8A"},
      {std::string("\x00\xff\x10\x80", 4), "00ff1080", "AP8QgA==", "AP8QgA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hexLower(c.bytes), c.hex) << c.hex;
    EXPECT_EQ(base64Encode(c.bytes), c.base64) << c.hex;
    EXPECT_EQ(base64UrlEncode(c.bytes), c.base64Url) << c.hex;
    // Only the padded standard form is decoded. The URL-safe column is checked in the encoding
    // direction alone.
    auto decoded = base64Decode(c.base64);
    ASSERT_TRUE(decoded.has_value()) << c.base64;
    EXPECT_EQ(*decoded, c.bytes) << c.base64;
  }
}

// Byte positions in the messages count from zero. For example, "Z===" fails at byte 1, the first
// padding sign after a lone data symbol. "Zg==Zg==" fails at byte 2, where padding is followed by
// more data. "Zm9-" fails at byte 3, because '-' is a URL-safe symbol that the standard decoder
// does not accept.
TEST(Encoding, Base64DecodeRefusesMalformedText) {
  struct Case {
    std::string text, error;
  } cases[] = {
      {"Zg=", "illegal base64 data: length is not a multiple of 4"},
      {"Z===", "illegal base64 data at input byte 1"},
      {"Zg==Zg==", "illegal base64 data at input byte 2"},
      {"Zm9-", "illegal base64 data at input byte 3"},
      {"Zg=a", "illegal base64 data at input byte 3"},
  };
  for (const auto& c : cases) {
    auto decoded = base64Decode(c.text);
    ASSERT_FALSE(decoded.has_value()) << c.text;
    EXPECT_EQ(decoded.error().message, c.error) << c.text;
  }
}

}  // namespace
}  // namespace havrel::platform
