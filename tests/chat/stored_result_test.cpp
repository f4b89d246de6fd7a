// A chat session keeps a long tool result cut to 256 KiB with a marker,
// while the tool's own answer stays whole.
#include "chat/stored_result.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "chat/event_stream_reader.h"
#include "support/test_bridge.h"

namespace havrel {
namespace {

using testing::dataOf;
using testing::readEventStream;
using testing::TestBridge;
using testing::typesOf;

bool validUtf8(const std::string& text) {
  // The writer turns every invalid byte into U+FFFD; a clean text survives
  // a round trip unchanged.
  auto back = parseJson(encodeJsonCompact(Json(text)));
  // A failed parse or a changed text both mean the input was not valid UTF-8.
  return back && back->asString() == text;
}

// Whether cut can have come from whole by the rules of storedToolResult:
// texts kept or cut to a whole-character prefix + "...", lists keeping
// leading elements, objects keeping a subset of their members, everything
// else unchanged. The top-level "truncated" marker is checked by the caller.
::testing::AssertionResult isCutFrom(const Json& cut, const Json& whole, const std::string& where = "result") {
  // Any value is a valid cut of itself, so only values that differ need further checks.
  if (cut == whole) return ::testing::AssertionSuccess();
  // Cutting never changes a value's kind, for example a list never becomes a string.
  if (cut.kind() != whole.kind()) return ::testing::AssertionFailure() << where << ": kind changed";
  switch (whole.kind()) {
    case Json::Kind::String: {
      const std::string& text = cut.asString();
      // A cut text must end in the three-byte marker. kept is what remains before it and must be a
      // prefix of the original.
      if (!text.ends_with("...")) return ::testing::AssertionFailure() << where << ": cut text without \"...\"";
      std::string kept = text.substr(0, text.size() - 3);
      if (!whole.asString().starts_with(kept)) return ::testing::AssertionFailure() << where << ": not a prefix";
      // Only checked when the original is valid UTF-8, because only then can a prefix be required
      // to end on a character boundary.
      if (validUtf8(whole.asString()) && !validUtf8(kept))
        return ::testing::AssertionFailure() << where << ": cut inside a character";
      return ::testing::AssertionSuccess();
    }
    case Json::Kind::Array: {
      // A list may only lose trailing elements. Each kept element must itself be a cut of the
      // element at the same index, with paths such as "result.files[2]".
      if (cut.asArray().size() > whole.asArray().size()) return ::testing::AssertionFailure() << where << ": grew";
      for (size_t i = 0; i < cut.asArray().size(); ++i)
        if (auto r = isCutFrom(cut.asArray()[i], whole.asArray()[i], where + "[" + std::to_string(i) + "]"); !r)
          return r;
      return ::testing::AssertionSuccess();
    }
    case Json::Kind::Map: {
      // Every kept member must exist in the original and be a cut of it. Dropped members are
      // allowed.
      for (const auto& [key, value] : cut.asMap()) {
        const Json* original = whole.find(key);
        if (!original) return ::testing::AssertionFailure() << where << ": new member " << key;
        if (auto r = isCutFrom(value, *original, where + "." + key); !r) return r;
      }
      return ::testing::AssertionSuccess();
    }
    // Numbers, booleans and null cannot be cut, and they differ from the original if they get
    // here.
    default:
      return ::testing::AssertionFailure() << where << ": a value that cannot be cut changed";
  }
}

std::string repeated(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(StoredToolResult, LongResultsAreCutToFitWithAMarker) {
  // The real production cap, so these cases exercise the same limit that chat storage uses.
  const size_t max = kMaxStoredResultBytes;
  JsonArray manyEntries;
  // 20000 small objects, so the list alone is far over the cap.
  for (int i = 0; i < 20000; ++i) manyEntries.push_back(JsonMap{{"name", "entry-" + std::to_string(i)}, {"size", i}});
  JsonArray fourFiles;
  // Four texts of 100000 bytes, one letter each from 'a' to 'd', for 400000 bytes in total.
  for (int i = 0; i < 4; ++i)
    fourFiles.push_back(JsonMap{{"path", "/work/file-" + std::to_string(i)}, {"content", std::string(100000, 'a' + i)}});

  using Check = std::function<void(const JsonMap& cut)>;
  struct Case {
    std::string name;
    JsonMap result;
    Check check;
  } cases[] = {
      {"one long text: the text takes what the small members leave",
       JsonMap{{"path", "/work/big.txt"}, {"content", std::string(300000, 'x')}, {"bytes", 300000}, {"truncated", false}},
       [&](const JsonMap& cut) {
         EXPECT_EQ(cut.at("path"), Json("/work/big.txt"));
         EXPECT_EQ(cut.at("bytes"), Json(300000));
         // The content takes nearly all the room, because path, bytes, the keys and the marker
         // need less than 100 bytes.
         EXPECT_GT(cut.at("content").asString().size(), max - 100);
       }},
      {"texts side by side share the room evenly", JsonMap{{"files", fourFiles}, {"total", 4}},
       [&](const JsonMap& cut) {
         const JsonArray& files = cut.at("files").asArray();
         ASSERT_EQ(files.size(), 4u);
         for (int i = 0; i < 4; ++i) {
           EXPECT_EQ(*files[i].find("path"), Json("/work/file-" + std::to_string(i)));
           size_t kept = files[i].find("content")->asString().size();
           // Four equal texts each keep almost a quarter of the cap. Less than 200 bytes per file
           // go to paths, keys and the "..." marker.
           EXPECT_GT(kept, max / 4 - 200);
           EXPECT_LT(kept, max / 4);
         }
       }},
      {"a long list keeps its leading entries whole", JsonMap{{"entries", manyEntries}, {"count", 20000}},
       [&](const JsonMap& cut) {
         const JsonArray& entries = cut.at("entries").asArray();
         // Some entries are dropped and some kept, and each kept one equals the original at the
         // same index.
         EXPECT_GT(entries.size(), 1000u);
         EXPECT_LT(entries.size(), 20000u);
         for (size_t i = 0; i < entries.size(); ++i) ASSERT_EQ(entries[i], manyEntries[i]);
         EXPECT_EQ(cut.at("count"), Json(20000));
       }},
      {"a text of many-byte characters is cut between characters", JsonMap{{"stdout", repeated("中文é", 40000)}},
       [](const JsonMap& cut) { EXPECT_TRUE(validUtf8(cut.at("stdout").asString())); }},
      {"escapes count as the bytes they take", JsonMap{{"stdout", std::string(100000, '<')}},
       [&](const JsonMap& cut) {
         // Each "<" is written as \u003c, six bytes.
         EXPECT_GT(cut.at("stdout").asString().size(), (max - 100) / 6 - 10);
       }},
      {"nested lists and objects are cut at every level",
       JsonMap{{"tree", JsonArray{JsonMap{{"children", JsonArray{Json(std::string(200000, 'n')), Json(manyEntries)}}}}}},
       [](const JsonMap& cut) { EXPECT_FALSE(cut.at("tree").asArray().empty()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case must really be over the cap, or storedToolResult would return it unchanged and the
    // checks below would test nothing.
    ASSERT_GT(encodeJsonCompact(Json(c.result)).size(), max);
    JsonMap cut = storedToolResult(c.result, max);
    EXPECT_LE(encodeJsonCompact(Json(cut)).size(), max);
    // The marker is added to every cut result, including the first case, whose own "truncated" was
    // false.
    EXPECT_EQ(cut["truncated"], Json(true));
    // The marker is removed, or set back to the original's own value, so that isCutFrom compares
    // only what the cut itself changed.
    JsonMap withoutMarker = cut;
    Json original(c.result);
    if (!original.find("truncated")) withoutMarker.erase("truncated");
    else withoutMarker["truncated"] = *original.find("truncated");
    EXPECT_TRUE(isCutFrom(Json(withoutMarker), original));
    c.check(cut);
  }
}

TEST(StoredToolResult, ResultsThatFitAreKeptAsTheyAre) {
  JsonMap small{{"path", "/work/a.txt"}, {"content", "hello"}, {"truncated", false}};
  // A result already within the cap comes back equal, keeping its own "truncated": false.
  EXPECT_EQ(Json(storedToolResult(small, kMaxStoredResultBytes)), Json(small));
  // Exactly at the limit still fits.
  JsonMap exact{{"content", std::string(100, 'e')}};
  size_t size = encodeJsonCompact(Json(exact)).size();
  // A limit equal to the encoded size still fits, so the bound is "at most", not "below".
  EXPECT_EQ(Json(storedToolResult(exact, size)), Json(exact));
  // One byte less forces a cut, and the cut result including its marker must fit that smaller
  // limit.
  JsonMap over = storedToolResult(exact, size - 1);
  EXPECT_EQ(over["truncated"], Json(true));
  EXPECT_LE(encodeJsonCompact(Json(over)).size(), size - 1);
}

TEST(StoredToolResult, ChatKeepsALongResultCutWhileTheDirectAnswerIsWhole) {
  TestBridge bridge;
  bridge.pair();
  std::string content;
  // Numbered lines are added until the file is at least 300 KiB, which is over the stored cap, so
  // the chat copy must be cut.
  for (int i = 0; content.size() < 300 * 1024; ++i) content += "line " + std::to_string(i) + "\n";
  std::string path = bridge.data().write("long.txt", content);

  // The direct tool call returns the whole content with the tool's own truncated flag still false.
  auto direct = bridge.callTool("fs.read", JsonMap{{"path", path}});
  ASSERT_EQ(direct.status, 200) << direct.body.substr(0, 200);
  Json answer = direct.json();
  const Json* live = answer.find("result");
  ASSERT_TRUE(live);
  EXPECT_EQ(*live->find("content"), Json(content));
  EXPECT_EQ(*live->find("truncated"), Json(false));

  auto chat = bridge.authedPost("/chat", encodeJsonCompact(JsonMap{{"message", "/tool fs.read " + encodeJsonCompact(JsonMap{{"path", path}})}}));
  ASSERT_EQ(chat.status, 200);
  auto stream = readEventStream(bridge.authedGet("/chat/" + chat.json().find("id")->asString() + "/events").body);
  // Index 2 is the tool_result event as stored, and index 3 is the closing message.
  ASSERT_EQ(typesOf(stream), (std::vector<std::string>{"message", "tool_call", "tool_result", "message", "done"}));
  const Json& kept = dataOf(stream.events[2], "result");
  EXPECT_LE(encodeJsonCompact(kept).size(), kMaxStoredResultBytes);
  EXPECT_EQ(*kept.find("truncated"), Json(true));
  EXPECT_EQ(*kept.find("path"), *live->find("path"));
  // The byte count survives the cut and still equals the whole file's size.
  EXPECT_EQ(*kept.find("bytes"), Json(static_cast<double>(content.size())));
  const std::string& text = kept.find("content")->asString();
  EXPECT_TRUE(text.ends_with("..."));
  EXPECT_TRUE(content.starts_with(text.substr(0, text.size() - 3)));
  // The encoded text alone is within 1 KiB of the cap, so the room is spent on the long member and
  // not on the small ones.
  EXPECT_GT(encodeJsonCompact(Json(text)).size(), kMaxStoredResultBytes - 1024);  // the room goes to the text
  // The closing summary is made from the whole result.
  EXPECT_TRUE(dataOf(stream.events[3], "content").asString().starts_with("fs.read 完成。\n{\n  \"bytes\": " +
                                                                         std::to_string(content.size())));
}

}  // namespace
}  // namespace havrel
