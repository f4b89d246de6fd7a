// The kept tail of a job's output: absolute offsets, dropped bytes counted,
// and reads that never end inside a character.
#include "machine/job_output.h"

#include <gtest/gtest.h>

#include <string>

#include "text/binary_bytes.h"

namespace havrel {
namespace {

TEST(JobOutput, KeepsTheNewestBytesAtTheirOffsets) {
  JobOutput output(8);
  output.append("abcdef", 6);
  EXPECT_EQ(output.start(), 0u);
  output.append("ghij", 4);  // wraps: "cdefghij" kept
  EXPECT_EQ(output.start(), 2u);
  EXPECT_EQ(output.end(), 10u);
  EXPECT_EQ(output.copy(2, 10), "cdefghij");
  output.append("0123456789ABC", 13);  // longer than the buffer: only its tail
  EXPECT_EQ(output.end(), 23u);
  EXPECT_EQ(output.start(), 15u);
  EXPECT_EQ(output.copy(output.start(), output.end()), "56789ABC");
}

TEST(JobOutput, ReadsFromOffsets) {
  struct Case {
    const char* name;
    std::string written;
    uint64_t offset;
    bool ended;
    std::string text;
    uint64_t next, dropped;
  } cases[] = {
      {"from the start", "hello\n", 0, false, "hello\n", 6, 0},
      {"from the middle", "hello\n", 3, false, "lo\n", 6, 0},
      {"past the end is clamped", "hello\n", 99, false, "", 6, 0},
      // "é" is C3 A9: a read that ends after C3 stops before it.
      {"held back inside a character", "ab\xC3", 0, false, "ab", 2, 0},
      {"an ended stream shows it", "ab\xC3", 0, true, "ab\xC3", 3, 0},
      {"three of four bytes held back", "x\xF0\x9F\x98", 0, false, "x", 1, 0},
      {"ill-formed bytes are not held back", "ab\xC3(", 0, false, "ab\xC3(", 4, 0},
      // Capacity 8: of "0123456789" the first two were dropped.
      {"behind the oldest byte", "0123456789", 0, false, "23456789", 10, 2},
      // "x", four times "é", "z": the drop of two bytes cut the first "é";
      // its rest is skipped and counted.
      {"a dropped character's rest is skipped", "x\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9z", 0, false,
       "\xC3\xA9\xC3\xA9\xC3\xA9z", 10, 3},
  };
  for (const auto& c : cases) {
    JobOutput output(8);
    output.append(c.written.data(), c.written.size());
    OutputSlice slice = readOutput(output, c.offset, c.ended);
    EXPECT_EQ(slice.text, c.text) << c.name;
    EXPECT_EQ(slice.next, c.next) << c.name;
    EXPECT_EQ(slice.dropped, c.dropped) << c.name;
  }
}

// The rest of a held-back character arrives: the next read starts at its
// first byte and gives it whole.
TEST(JobOutput, AHeldBackCharacterComesWholeNextTime) {
  JobOutput output;
  output.append("ab\xE2\x82", 4);
  OutputSlice first = readOutput(output, 0, false);
  EXPECT_EQ(first.text, "ab");
  output.append("\xAC!", 2);
  OutputSlice second = readOutput(output, first.next, false);
  EXPECT_EQ(second.text, "\xE2\x82\xAC!");
  EXPECT_EQ(second.next, 6u);
}

TEST(WholeCharactersLength, StopsBeforeAnIncompleteLastCharacter) {
  struct Case {
    std::string bytes;
    size_t length;
  } cases[] = {
      {"", 0},          {"abc", 3},           {"\xC3\xA9", 2},       {"\xC3", 0},
      {"a\xE2\x82", 1}, {"a\xE2\x82\xAC", 4}, {"\xF0\x9F\x98", 0},   {"\xE0\x80", 2},  // E0 80 is ill-formed
      {"\x80", 1},      {"\xFF", 1},          {"a\xF4\x90", 3},      // above U+10FFFF: ill-formed
  };
  for (const auto& c : cases) EXPECT_EQ(wholeCharactersLength(c.bytes), c.length) << testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace havrel
