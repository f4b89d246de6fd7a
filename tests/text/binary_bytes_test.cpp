/*
 * Checks isBinaryContent on a table of byte strings, each judged twice: once as whole bytes and
 * once as bytes a read limit may have cut at the end. NUL bytes and ill-formed UTF-8 count as
 * binary either way. The two judgements differ only for a valid but incomplete character at the
 * very end, which is binary as whole bytes and accepted when cut.
 */
#include "text/binary_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace havrel {
namespace {

TEST(BinaryBytes, NulAndIllFormedUtf8AreBinary) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string bytes;
    bool binary;          // judged as whole bytes
    // Only a prefix that could still become a valid character passes when cut; "\xE0\x80" and
    // "\xED\xA0" cannot, so they stay binary.
    bool binaryWhenCut;   // judged as bytes a read limit may have cut
  } cases[] = {
      {"empty", "", false, false},
      {"ascii", "plain text\r\n", false, false},
      {"two, three and four bytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", false, false},
      {"highest code point", "\xF4\x8F\xBF\xBF", false, false},
      {"NUL", "a\0b"s, true, true},
      {"PNG signature", "\x89PNG\r\n\x1A\n"s, true, true},
      {"lone continuation byte", "a\x80", true, true},
      {"Latin-1 text", "caf\xE9 au lait", true, true},
      {"overlong slash", "\xC0\xAF", true, true},
      {"overlong three bytes", "\xE0\x80\xAF", true, true},
      {"surrogate", "\xED\xA0\x80", true, true},
      {"above U+10FFFF", "\xF4\x90\x80\x80", true, true},
      {"F5 lead", "\xF5\x80\x80\x80", true, true},
      {"ASCII where a continuation belongs", "\xE2\x82x", true, true},
      {"end cut after the lead byte", "ok \xE2", true, false},
      {"end cut after two of four", "ok \xF0\x9F", true, false},
      {"end cut after three of four", "ok \xF0\x9F\x98", true, false},
      {"cut start already ill-formed", "ok \xE0\x80", true, true},
      {"cut surrogate start", "ok \xED\xA0", true, true},
      {"incomplete character in the middle", "\xE2\x82 more", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isBinaryContent(c.bytes), c.binary) << c.name;
    EXPECT_EQ(isBinaryContent(c.bytes, BytesEnd::CutByLimit), c.binaryWhenCut) << c.name;
  }
}

}  // namespace
}  // namespace havrel
