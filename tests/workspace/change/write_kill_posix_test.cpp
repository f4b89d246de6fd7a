// The real bridge killed at random moments while fs.patch rewrites a 20 MB
// file: afterwards the file holds one whole version, the last one answered
// or the one after it, and every backup record is whole JSON holding a whole
// version. bench/write_kill.py runs the same loop a thousand times.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "core/json.h"
#include "platform/crypto.h"
#include "platform/file_system.h"
#include "support/bridge_process.h"
#include "support/http_client.h"
#include "support/temp_folder.h"

namespace havrel {
namespace {

namespace fs = std::filesystem;

const std::string& body() {
  static const std::string text = [] {
    std::string out;
    char line[64];
    for (int i = 0; out.size() < (20u << 20); ++i) {
      std::snprintf(line, sizeof line, "line %08d of a long file that is written whole\n", i);
      out += line;
    }
    return out;
  }();
  return text;
}

std::string head(long version) {
  char text[32];
  std::snprintf(text, sizeof text, "version %08ld\n", version);
  return text;
}

std::string tail(long version) {
  char text[32];
  std::snprintf(text, sizeof text, "end %08ld\n", version);
  return text;
}

std::string contentOf(long version) { return head(version) + body() + tail(version); }

// The version the text is, whole; -1 when it is no whole version.
long versionOf(const std::string& text) {
  if (!text.starts_with("version ")) return -1;
  long version = std::strtol(text.c_str() + 8, nullptr, 10);
  return text == contentOf(version) ? version : -1;
}

std::string patchBody(const std::string& path, long from) {
  JsonArray hunks{JsonMap{{"search", Json(head(from))}, {"replace", Json(head(from + 1))}},
                  JsonMap{{"search", Json(tail(from))}, {"replace", Json(tail(from + 1))}}};
  return encodeJsonCompact(JsonMap{{"path", Json(path)}, {"hunks", Json(std::move(hunks))}});
}

struct RoundFindings {
  int partialRecords = 0;  // records a kill cut before their rename
  int leftoverCopies = 0;  // new copies a kill left beside the target
};

// Checks every backup record and clears the folder, so the disk does not fill
// over the rounds.
void checkAndClearBackups(const std::string& folder, RoundFindings& findings, int round) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".json.partial")) {
      ++findings.partialRecords;
    } else {
      EXPECT_TRUE(name.ends_with(".json")) << "round " << round << ": " << name;
      auto text = platform::readWholeFile(entry.path().string());
      ASSERT_TRUE(text.has_value()) << name;
      auto record = parseJson(*text);
      ASSERT_TRUE(record.has_value()) << "round " << round << ": torn record " << name;
      const Json* content = record->find("content64");
      ASSERT_NE(content, nullptr) << name;
      auto bytes = platform::base64Decode(content->asString());
      ASSERT_TRUE(bytes.has_value()) << name;
      EXPECT_GE(versionOf(*bytes), 0) << "round " << round << ": record " << name << " holds no whole version";
    }
    fs::remove(entry.path());
  }
}

TEST(WriteKill, KilledWritesLeaveTheWholeOldOrNewFile) {
  const char* roundsText = std::getenv("HAVREL_WRITE_KILL_ROUNDS");
  const int rounds = roundsText ? std::atoi(roundsText) : 30;
  testing::TempFolder data, work;
  const std::string target = work.write("big.txt", contentOf(0));
  std::mt19937 random(std::random_device{}());
  long known = 0;
  RoundFindings findings;
  int patchesAnswered = 0;
  for (int round = 1; round <= rounds; ++round) {
    const int port = testing::freePort();
    testing::BridgeProcess bridge(
        {{"LOCAL_HAVREL_DATA", data.path()}, {"LOCAL_HAVREL_PORT", std::to_string(port)}, {"HOME", work.path()}});
    ASSERT_NE(bridge.banner(), "") << "round " << round << ": " << bridge.standardError();
    testing::HttpClient client("127.0.0.1", port);
    auto paired = client.request("POST", "/pair/start");
    ASSERT_EQ(paired.status, 200) << paired.body;
    testing::Headers auth{{"Authorization", "Bearer " + paired.json().find("token")->asString()},
                          {"Content-Type", "application/json"}};
    ASSERT_EQ(client.request("POST", "/settings/permission-mode", R"({"mode":"yolo"})", auth).status, 200);

    std::atomic<long> answered{known};
    std::string refusal;
    std::thread caller([&] {
      try {
        for (long from = known;; ++from) {
          auto reply = client.request("POST", "/tool/fs.patch", patchBody(target, from), auth);
          if (reply.status != 200) {
            refusal = std::to_string(reply.status) + " " + reply.body;
            return;
          }
          answered = from + 1;
        }
      } catch (const std::exception&) {
        // The connection died with the bridge.
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
    ::kill(bridge.pid(), SIGKILL);
    bridge.waitStatus();
    caller.join();
    ASSERT_EQ(refusal, "") << "round " << round;
    patchesAnswered += static_cast<int>(answered - known);

    const long now = versionOf(work.read("big.txt"));
    ASSERT_GE(now, 0) << "round " << round << ": the file is torn";
    EXPECT_TRUE(now == answered || now == answered + 1)
        << "round " << round << ": holds version " << now << " after " << answered << " was answered";
    checkAndClearBackups(data.file("backups"), findings, round);
    for (const auto& entry : fs::directory_iterator(work.path())) {
      if (entry.path().filename() == "big.txt") continue;
      EXPECT_NE(entry.path().filename().string().find(".havrel-"), std::string::npos) << entry.path();
      ++findings.leftoverCopies;
      fs::remove(entry.path());
    }
    known = now;
  }
  // Not asserted: how often a kill caught a record or a copy half made.
  std::printf("%d rounds, %d patches answered, %d partial records, %d leftover copies\n", rounds, patchesAnswered,
              findings.partialRecords, findings.leftoverCopies);
}

}  // namespace
}  // namespace havrel
