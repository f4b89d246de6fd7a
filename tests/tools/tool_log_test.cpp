// The tool log's bounds: every line valid compact JSON of at most 64 KiB
// whatever the entry holds, long texts cut to 4 KiB with a mark on the
// object that held them, the secret never in it, and one older generation
// kept when the log rotates, without losing or splitting a line of
// concurrent appends.
#include "tools/tool_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "support/json_text.h"
#include "support/temp_folder.h"
#include "support/test_bridge.h"
#include "tools/tool_calls.h"

namespace havrel {
namespace {

using testing::parsed;
using testing::TempFolder;

// Passed to the log writer as the secret to scrub. checkedLine searches for its first six
// characters, so even a cut copy would be caught.
const std::string kSecret = "S3cretS3cretS3cretS3cretS3cretS3cretS3cret";  // 42 URL-safe characters

// getline drops each line feed. A trailing line feed adds no empty last line, so the line count
// matches the number of entries.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Both a failed read and a missing file give the empty string, so callers only ever compare text.
std::string readOrEmpty(const std::string& path) {
  auto text = platform::readFileIfPresent(path);
  return text && *text ? **text : std::string();
}

// A line as the log must hold it: one compact JSON object of at most 64 KiB
// (line feed included) and nothing of the secret.
Json checkedLine(const std::string& line) {
  // The +1 puts back the line feed that linesOf stripped, so the 64 KiB bound counts the whole
  // written line.
  EXPECT_LE(line.size() + 1, kLogLineBytes);
  Json entry = parsed(line);
  EXPECT_TRUE(entry.isMap()) << line.substr(0, 200);
  // Re-encoding the parsed line must give the same bytes, so the log writes compact JSON in the
  // encoder's own key order.
  EXPECT_EQ(encodeJsonCompact(entry), line) << "not compact";
  // Only six characters are searched, so a secret that was cut short would still be found.
  EXPECT_EQ(line.find(kSecret.substr(0, 6)), std::string::npos) << "a part of the secret was logged";
  return entry;
}

// Writes one executed-call entry as executeTool builds it and returns the
// only line of the log.
Json loggedEntry(const JsonMap& args, const JsonMap& result) {
  TempFolder folder;
  std::string path = folder.file("tool-log.jsonl");
  // Mirrors the entry executeTool builds. shortenedResult is applied first, so its own cut of
  // "content" shows up in the cases below.
  JsonMap entry{{"ts", "2024-01-02T03:04:05.678Z"}, {"tool", "fs.diff"},     {"args", args},
                {"result", shortenedResult(result)},  {"durationMs", 7},         {"permissionMode", "ask"},
                {"direct", true},                     {"approved", false}};
  // The secret is handed over with the entry, so the writer can scrub it before bounding.
  appendLogEntry(path, entry, kSecret);
  std::string text = readOrEmpty(path);
  EXPECT_TRUE(text.ends_with("\n"));
  auto lines = linesOf(text);
  EXPECT_EQ(lines.size(), 1u);
  // A null Json is not a map, so the caller skips the case's checks after the failure already
  // recorded.
  if (lines.size() != 1) return Json();
  Json logged = checkedLine(lines[0]);
  // The skeleton of the entry survives whatever the payload.
  EXPECT_EQ(*logged.find("tool"), Json("fs.diff"));
  EXPECT_EQ(*logged.find("ts"), Json("2024-01-02T03:04:05.678Z"));
  EXPECT_EQ(*logged.find("approved"), Json(false));
  EXPECT_NE(logged.find("durationMs"), nullptr);
  return logged;
}

// Repeats "0123456789"; for example, digits(12) is "012345678901". The text is fixed, so an
// expected cut can be rebuilt exactly.
std::string digits(size_t size) {
  std::string text;
  text.reserve(size);
  for (size_t i = 0; i < size; ++i) text += static_cast<char>('0' + i % 10);
  return text;
}

// A cut text is kLoggedTextBytes bytes of the original followed by "...".
std::string cutText(const std::string& text) { return text.substr(0, kLoggedTextBytes) + "..."; }

// Walks a dotted path such as "result.files.0.content". A number selects an array item; other
// parts select map keys. A missing key or an index past the end gives null, and the walk stops
// there.
const Json* member(const Json& value, const std::string& path) {
  const Json* at = &value;
  std::istringstream in(path);
  for (std::string key; at && std::getline(in, key, '.');) {
    if (at->isArray()) {
      size_t index = std::stoul(key);
      at = index < at->asArray().size() ? &at->asArray()[index] : nullptr;
    } else {
      at = at->find(key);
    }
  }
  return at;
}

std::string compact(const Json& value) { return encodeJsonCompact(value); }

// The member's compact JSON, so that an integer written and the same number
// read back compare equal.
std::string textAt(const Json& logged, const std::string& path) {
  const Json* value = member(logged, path);
  // A missing member becomes "<no path>", so a failing comparison names what was absent.
  return value ? compact(*value) : "<no " + path + ">";
}

bool marked(const Json& logged, const std::string& path) {
  // The empty path means the entry's top level.
  const Json* object = path.empty() ? &logged : member(logged, path);
  const Json* mark = object ? object->find("truncated") : nullptr;
  // Only a "truncated" that is exactly true counts. A tool's own "truncated": false in its result
  // is not a mark.
  return mark && *mark == Json(true);
}

// Each case logs one entry through loggedEntry, which also checks the line's size, compactness and
// lack of secret. The case's own check then looks at what was cut and which objects carry the
// "truncated" mark.
TEST(ToolLog, EveryLineIsBoundedValidJsonWithMarksWhereTextsWereCut) {
  const std::string longText = digits(200000);
  // 3000 euro signs make 9000 bytes. No character boundary falls exactly at 4096.
  const std::string euros = [] {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "\xe2\x82\xac";  // U+20AC, three bytes
    return text;
  }();
  JsonArray manyEntries;
  // 100000 entries, far more than one 64 KiB line can hold.
  for (int i = 0; i < 100000; ++i)
    manyEntries.emplace_back(JsonMap{{"path", "/project/src/file-" + std::to_string(i) + ".cpp"}, {"size", i}});
  JsonMap manyTexts;
  // 100 texts of 5000 bytes each. Even cut to 4 KiB they total about 400 KiB, so some must be left
  // out entirely. Names run from text100 so they all have the same width; text100 is first by
  // name.
  for (int i = 0; i < 100; ++i) manyTexts["text" + std::to_string(100 + i)] = Json(digits(5000));
  // Fifty 10000-byte texts held in an array.
  JsonArray longLines(50, Json(digits(10000)));

  struct Case {
    std::string name;
    JsonMap args;
    JsonMap result;
    std::function<void(const Json&)> check;
  } cases[] = {
      {"small entry is logged as it was",
       {{"path", "a.txt"}},
       {{"path", "a.txt"}, {"bytes", 5}, {"truncated", false}},
       [](const Json& logged) {
         EXPECT_EQ(textAt(logged, "args"), compact(Json(JsonMap{{"path", "a.txt"}})));
         EXPECT_EQ(textAt(logged, "result"), compact(Json(JsonMap{{"path", "a.txt"}, {"bytes", 5}, {"truncated", false}})));
         // Nothing was cut, so no mark appears at the top level either.
         EXPECT_EQ(logged.find("truncated"), nullptr);
       }},
      {"long content keeps its 1000-byte cut, unmarked",
       {{"path", "big.txt"}},
       {{"content", longText}, {"truncated", false}},
       [&](const Json& logged) {
         // The 1000-byte cut comes from shortenedResult before logging. At 1003 bytes the text is
         // under the log's own cut, so the log adds no mark and the tool's "truncated": false
         // stays as it was.
         EXPECT_EQ(textAt(logged, "result.content"), compact(Json(longText.substr(0, 1000) + "...")));
         EXPECT_EQ(textAt(logged, "result.truncated"), compact(Json(false)));
       }},
      {"long other text of the result",
       {{"path", "big.bin"}},
       {{"diff", longText}, {"path", "big.bin"}},
       [&](const Json& logged) {
         // shortenedResult leaves "diff" whole, so the log cuts it. Only the object that held the
         // text is marked; args and the top level stay unmarked.
         EXPECT_EQ(textAt(logged, "result.diff"), compact(Json(cutText(longText))));
         EXPECT_EQ(textAt(logged, "result.path"), compact(Json("big.bin")));
         EXPECT_TRUE(marked(logged, "result"));
         EXPECT_FALSE(marked(logged, "args"));
         EXPECT_FALSE(marked(logged, ""));
       }},
      {"long argument",
       {{"path", "out.txt"}, {"content", longText}},
       {{"bytesWritten", 200000}},
       [&](const Json& logged) {
         // A long argument is cut in the same way, and the mark goes on args only.
         EXPECT_EQ(textAt(logged, "args.content"), compact(Json(cutText(longText))));
         EXPECT_EQ(textAt(logged, "args.path"), compact(Json("out.txt")));
         EXPECT_TRUE(marked(logged, "args"));
         EXPECT_FALSE(marked(logged, "result"));
       }},
      {"nested texts mark their own object only",
       {},
       {{"files", JsonArray{JsonMap{{"path", "a"}, {"content", longText}}, JsonMap{{"path", "b"}, {"content", "short"}}}}},
       [&](const Json& logged) {
         // The mark goes on the innermost object that held the text: files.0. files.1 stays whole
         // and unmarked, and result is not marked.
         EXPECT_EQ(textAt(logged, "result.files.0.content"), compact(Json(cutText(longText))));
         EXPECT_TRUE(marked(logged, "result.files.0"));
         EXPECT_EQ(textAt(logged, "result.files.1"), compact(Json(JsonMap{{"path", "b"}, {"content", "short"}})));
         EXPECT_FALSE(marked(logged, "result"));
       }},
      {"texts in a list mark the object holding the list",
       {{"lines", longLines}},
       {},
       [&](const Json& logged) {
         // An array cannot carry a mark, so texts cut inside it mark the object holding the array.
         const Json* lines = member(logged, "args.lines");
         ASSERT_TRUE(lines && lines->isArray());
         ASSERT_FALSE(lines->asArray().empty());
         for (const Json& line : lines->asArray()) EXPECT_EQ(line, Json(cutText(digits(10000))));
         EXPECT_TRUE(marked(logged, "args"));
       }},
      {"a huge list keeps its first items",
       {},
       {{"entries", manyEntries}, {"total", 100000}},
       [&](const Json& logged) {
         // A list that cannot fit keeps a run of items from its start: more than 100 but fewer
         // than all. The sibling "total" is kept, and result is marked.
         const Json* kept = member(logged, "result.entries");
         ASSERT_TRUE(kept && kept->isArray());
         ASSERT_GT(kept->asArray().size(), 100u);
         ASSERT_LT(kept->asArray().size(), manyEntries.size());
         // The last item may be one that only partly fitted; it carries its own mark.
         const JsonArray& items = kept->asArray();
         for (size_t i = 0; i + 1 < items.size(); ++i) EXPECT_EQ(compact(items[i]), compact(manyEntries[i])) << i;
         bool lastWhole = compact(items.back()) == compact(manyEntries[items.size() - 1]);
         EXPECT_TRUE(lastWhole || marked(items.back(), ""));
         EXPECT_EQ(textAt(logged, "result.total"), compact(Json(100000)));
         EXPECT_TRUE(marked(logged, "result"));
       }},
      {"many long texts",
       manyTexts,
       manyTexts,
       [&](const Json& logged) {
         // Both args and result hold too much text, so both are marked. text100 is still present,
         // cut.
         EXPECT_TRUE(marked(logged, "args"));
         EXPECT_TRUE(marked(logged, "result"));
         EXPECT_EQ(textAt(logged, "result.text100"), compact(Json(cutText(digits(5000)))));
       }},
      {"a cut never splits a UTF-8 character",
       {{"text", euros}},
       {},
       [&](const Json& logged) {
         // 4096 bytes would end inside the 1366th euro sign, which occupies bytes 4095 to 4097.
         // The cut backs off to 4095 bytes, which is 1365 whole characters.
         EXPECT_EQ(textAt(logged, "args.text"), compact(Json(euros.substr(0, 4095) + "...")));
         EXPECT_TRUE(marked(logged, "args"));
       }},
      {"the secret is scrubbed before a cut that crosses it",
       {{"text", std::string(4090, 'a') + kSecret + std::string(5000, 'b')}},
       {{"text", std::string(4090, 'a') + kSecret + std::string(5000, 'b')}, {"content", "x " + kSecret}},
       [&](const Json& logged) {
         // The secret starts at byte 4090. Scrubbing first turns it into "[secret]". The 4096-byte
         // cut then keeps 4090 "a" characters and "[secre". Had the cut come first, the secret's
         // first six characters would have been logged, and checkedLine would catch them.
         EXPECT_EQ(textAt(logged, "args.text"), compact(Json(std::string(4090, 'a') + "[secre...")));
         EXPECT_EQ(textAt(logged, "result.text"), compact(Json(std::string(4090, 'a') + "[secre...")));
         EXPECT_EQ(textAt(logged, "result.content"), compact(Json("x [secret]")));
       }},
  };
  for (const auto& c : cases) {
    // Failures report the case's name.
    SCOPED_TRACE(c.name);
    Json logged = loggedEntry(c.args, c.result);
    // Checks only run when the entry was logged as a single map.
    if (logged.isMap()) c.check(logged);
  }
}

// Three values are bounded: a map nested 400 deep, each level holding a 300-byte text; a map with
// a NaN and a 5000-byte key; and 200000 empty arrays. Each bounded value must encode within
// kLogLineBytes.
TEST(ToolLog, BoundsHoldForDeepAndUnwritableValues) {
  Json deep = Json("core");
  for (int i = 0; i < 400; ++i) deep = Json(JsonMap{{"inner", deep}, {"text", digits(300)}});
  JsonMap odd{{"nan", std::nan("")}, {std::string(5000, 'k'), 1}, {"kept", 2}};
  for (const Json& value : {deep, Json(odd), Json(JsonArray(200000, Json(JsonArray{})))}) {
    auto bounded = boundedForLog(value, LogBounds{});
    ASSERT_TRUE(bounded.has_value());
    // The encoder returns no text for values it cannot write, such as a NaN. Success here shows
    // that every such value was removed.
    auto text = encodeJson(*bounded, false);
    ASSERT_TRUE(text.has_value());
    EXPECT_LE(text->size(), kLogLineBytes);
  }
  // A number JSON cannot write and an overlong name are left out, and marked.
  EXPECT_EQ(*boundedForLog(Json(odd), LogBounds{}), Json(JsonMap{{"kept", 2}, {"truncated", true}}));
  // Too little room for even an empty object with its mark.
  EXPECT_FALSE(boundedForLog(Json(JsonMap{}), LogBounds{kLoggedTextBytes, 10, {}}).has_value());
}

// ".1" goes before the file name's last extension. A dot in a folder name ("data.d") or a leading
// dot (".log") is not treated as an extension, so ".1" is added at the end.
TEST(ToolLog, RotatedPathsAndGenerations) {
  EXPECT_EQ(rotatedLogPath("/data/tool-log.jsonl"), "/data/tool-log.1.jsonl");
  EXPECT_EQ(rotatedLogPath("C:\\data\\tool-log.jsonl"), "C:\\data\\tool-log.1.jsonl");
  EXPECT_EQ(rotatedLogPath("/data.d/log"), "/data.d/log.1");
  EXPECT_EQ(rotatedLogPath("/data/.log"), "/data/.log.1");

  TempFolder folder;
  std::string path = folder.file("tool-log.jsonl");
  std::string older = folder.file("tool-log.1.jsonl");
  // Lines of exactly 300 bytes against a 1000-byte threshold: three lines to
  // a generation.
  auto lineOf = [](int n) {
    // Head plus padding plus the closing quote, brace and line feed make exactly 300 bytes. For n
    // = 0 the head is 14 bytes, so 283 "x" characters are added.
    std::string head = "{\"n\":" + std::to_string(n) + ",\"pad\":\"";
    return head + std::string(300 - head.size() - 3, 'x') + "\"}\n";
  };
  auto numbersIn = [](const std::string& text) {
    std::vector<int> numbers;
    for (const std::string& line : linesOf(text)) numbers.push_back(static_cast<int>(parsed(line).find("n")->asDouble()));
    return numbers;
  };
  // Three lines make 900 bytes, which is under 1000, so nothing rotates yet.
  for (int n = 0; n < 3; ++n) appendLogLine(path, lineOf(n), 1000);
  // An outer value with an empty inner one means the file does not exist.
  EXPECT_FALSE(platform::readFileIfPresent(older)->has_value()) << "rotated before the threshold";
  appendLogLine(path, lineOf(3), 1000);
  EXPECT_EQ(numbersIn(readOrEmpty(older)), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(numbersIn(readOrEmpty(path)), (std::vector<int>{3}));
  for (int n = 4; n < 10; ++n) appendLogLine(path, lineOf(n), 1000);
  // The generation before the current one replaced the oldest.
  EXPECT_EQ(numbersIn(readOrEmpty(older)), (std::vector<int>{6, 7, 8}));
  EXPECT_EQ(numbersIn(readOrEmpty(path)), (std::vector<int>{9}));
}

// Eight threads append 150 entries each. The threshold is set so exactly one rotation happens
// during the run. Every line must come out whole and with its full length, each id exactly once,
// and each thread's lines in order across both files.
TEST(ToolLog, ConcurrentAppendsAcrossARotationLoseAndSplitNothing) {
  TempFolder folder;
  std::string path = folder.file("tool-log.jsonl");
  constexpr int kThreads = 8, kEach = 150;
  auto entryOf = [](int thread, int n) {
    char id[16];
    // Fixed-width ids keep every line the same length; for example, thread 3, entry 42 is
    // "03-0042".
    std::snprintf(id, sizeof id, "%02d-%04d", thread, n);
    return Json(JsonMap{{"id", id}, {"pad", std::string(400, 'p')}});
  };
  // Includes the line feed, matching what a written line takes.
  const size_t lineBytes = encodeJsonCompact(entryOf(0, 0)).size() + 1;
  // One rotation: the first generation takes 60% of the lines.
  const uint64_t threshold = lineBytes * kThreads * kEach * 6 / 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int n = 0; n < kEach; ++n) appendLogEntry(path, entryOf(t, n), kSecret, threshold);
    });
  for (auto& thread : threads) thread.join();

  std::string older = readOrEmpty(folder.file("tool-log.1.jsonl"));
  std::string current = readOrEmpty(path);
  ASSERT_FALSE(older.empty());
  EXPECT_LE(older.size(), threshold);
  EXPECT_TRUE(older.ends_with("\n") && current.ends_with("\n"));
  std::set<std::string> seen;
  std::vector<int> lastOfThread(kThreads, -1);
  for (const std::string& line : linesOf(older + current)) {
    // Equal lengths show that no two appends were interleaved within a line.
    ASSERT_EQ(line.size() + 1, lineBytes) << "a line was split or joined";
    Json entry = parsed(line);
    std::string id = entry.find("id")->asString();
    EXPECT_TRUE(seen.insert(id).second) << id;
    // Each thread's lines stay in its order, across the rotation too.
    int thread = std::stoi(id.substr(0, 2)), n = std::stoi(id.substr(3));
    EXPECT_GT(n, lastOfThread[thread]) << id;
    lastOfThread[thread] = n;
  }
  // 1200 distinct ids means no append was lost across the rotation.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kEach));
}

// Stands in for a tool whose result is far larger than a log line.
ToolResult hugeResult(const Tool&, const JsonMap&) {
  // 5,000,000 bytes, far over a log line. Its key "diff" is one that shortenedResult leaves whole.
  return JsonMap{{"diff", std::string(5000000, 'd')}, {"path", "big.bin"}};
}

TEST(ToolLog, ExecutedCallAnswersInFullAndLogsABoundedLine) {
  testing::TestBridge bridge;
  bridge.pair();
  bridge.setMode("yolo");
  // runInstead swaps the tool's work for hugeResult, so the call goes through the normal
  // execute-and-log path.
  bridge.app().tools.runInstead = hugeResult;
  auto reply = bridge.callTool("fs.diff", JsonMap{{"path", "big.bin"}, {"content", digits(100000)}});
  ASSERT_EQ(reply.status, 200);
  // The caller still gets all 5,000,000 bytes; only the log line is bounded.
  EXPECT_EQ(reply.json().find("result")->find("diff")->asString().size(), 5000000u);

  auto lines = linesOf(bridge.data().read("tool-log.jsonl"));
  ASSERT_EQ(lines.size(), 1u);
  Json logged = checkedLine(lines[0]);
  // The log holds the cut diff and cut content, and marks both result and args.
  EXPECT_EQ(textAt(logged, "result.diff"), compact(Json(cutText(std::string(5000000, 'd')))));
  EXPECT_TRUE(marked(logged, "result"));
  EXPECT_EQ(textAt(logged, "args.content"), compact(Json(cutText(digits(100000)))));
  EXPECT_TRUE(marked(logged, "args"));
  EXPECT_EQ(*logged.find("tool"), Json("fs.diff"));
  EXPECT_EQ(*logged.find("direct"), Json(true));
}

}  // namespace
}  // namespace havrel
