#include "platform/windows_texts/tasklist_csv.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace havrel::platform {
namespace {

TEST(TasklistCsv, RecordsAndBridgeIds) {
  const std::string output =
      "\r\n"
      "\"havrel-bridge.exe\",\"4242\",\"Console\",\"1\",\"12,345 K\"\r\n"
      "\r\n"
      "\" HAVREL-Bridge.EXE \",\" 77 \",\"Console\",\"1\",\"9,000 K\"\r\n"
      "\"havrel-bridge.exe\",\"1000\",\"Console\",\"1\",\"9,000 K\"\r\n"
      "\"havrel-bridge.exe\",\"n/a\",\"Console\",\"1\",\"1 K\"\r\n"
      "\"havrel-bridge.exe\",\"0\",\"Console\",\"1\",\"1 K\"\r\n"
      "\"havrel-bridge.exe\",\"-3\",\"Console\",\"1\",\"1 K\"\r\n"
      "\"other.exe\",\"55\",\"Console\",\"1\",\"1 K\"\r\n"
      "\"say \"\"hi\"\"\",\"56\",\"Console\",\"1\",\"1 K\"\r\n";
  auto records = parseCsvRecords(output);
  ASSERT_TRUE(records.has_value()) << records.error().message;
  ASSERT_EQ(records->size(), 8u);
  EXPECT_EQ((*records)[0], (std::vector<std::string>{"havrel-bridge.exe", "4242", "Console", "1", "12,345 K"}));
  EXPECT_EQ((*records)[7][0], "say \"hi\"");
  // Own id 1000 is skipped, as are ids that are no positive number.
  EXPECT_EQ(processIdsNamed(*records, "havrel-bridge.exe", 1000), (std::vector<int>{4242, 77}));
}

TEST(TasklistCsv, InformationLineWhenNothingMatches) {
  auto records = parseCsvRecords("INFO: No tasks are running which match the specified criteria.\r\n");
  ASSERT_TRUE(records.has_value());
  EXPECT_TRUE(processIdsNamed(*records, "havrel-bridge.exe", 1).empty());
  auto empty = parseCsvRecords("");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(TasklistCsv, MalformedOutputIsAParseError) {
  struct Case {
    std::string text, error;
  } cases[] = {
      {"\"a\",\"1\"\n\"b\",\"2\",\"x\"\n", "record on line 2: wrong number of fields"},
      {"\"a\",\"1\n", "parse error on line 2: extraneous or missing \" in quoted-field"},
      {"\"a\"x,\"1\"\n", "parse error on line 1: extraneous or missing \" in quoted-field"},
      {"a\"b,1\n", "parse error on line 1: bare \" in non-quoted-field"},
  };
  for (const auto& c : cases) {
    auto records = parseCsvRecords(c.text);
    ASSERT_FALSE(records.has_value()) << c.text;
    EXPECT_EQ(records.error().message, c.error);
  }
}

TEST(TasklistCsv, CommandLines) {
  EXPECT_EQ(tasklistArgv("havrel-bridge.exe"),
            (std::vector<std::string>{"tasklist", "/FI", "IMAGENAME eq havrel-bridge.exe", "/FO", "CSV", "/NH"}));
  EXPECT_EQ(taskkillArgv(4242), (std::vector<std::string>{"taskkill", "/PID", "4242", "/F"}));
}

}  // namespace
}  // namespace havrel::platform
