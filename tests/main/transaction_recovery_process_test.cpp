// The real binary killed at a random moment of a stream of 12-file
// fs.write_many calls, then started again, round after round: after each
// start every transaction is wholly applied or wholly absent, no replace
// temporary is left beside the targets, and /health and the startup log
// count the transactions the start rolled back.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "core/args.h"
#include "core/json.h"
#include "platform/file_system.h"
#include "support/bridge_process.h"
#include "support/http_client.h"
#include "support/temp_folder.h"
#include "workspace/change/transaction_journal.h"

namespace havrel {
namespace {

namespace fs = std::filesystem;
using testing::BridgeProcess;
using testing::HttpClient;
using testing::TempFolder;

constexpr int kTargets = 12;

// Sizes differ per file so the replaces take a while; the whole call stays
// well under the 1 MiB body limit.
std::string versionContent(int file, long version) {
  std::string line = "file " + std::to_string(file) + " version " + std::to_string(version) + "\n";
  size_t size = 2000 + static_cast<size_t>(file) * 6000 + static_cast<size_t>(version % 5) * 100;
  std::string body;
  while (body.size() < size) body += line;
  return body;
}

std::string targetName(int file) { return "t" + std::to_string(file) + ".txt"; }

// Odd targets do not exist before the first transaction, which creates them.
bool existsAtFirst(int file) { return file % 2 == 0; }

// The version a target holds: 0 for an odd target that is missing, -1 when
// it is not exactly one whole version.
long versionOf(const TempFolder& work, int file) {
  auto text = platform::readFileIfPresent(work.file(targetName(file)));
  if (!text) return -1;
  if (!*text) return existsAtFirst(file) ? -1 : 0;
  const std::string& content = **text;
  std::string prefix = "file " + std::to_string(file) + " version ";
  if (!content.starts_with(prefix)) return -1;
  long version = std::strtol(content.c_str() + prefix.size(), nullptr, 10);
  return content == versionContent(file, version) ? version : -1;
}

std::string writeManyBody(const TempFolder& work, long version) {
  JsonArray files;
  for (int f = 0; f < kTargets; ++f)
    files.push_back(JsonMap{{"path", work.file(targetName(f))}, {"content", versionContent(f, version)}});
  return encodeJsonCompact(JsonMap{{"files", std::move(files)}});
}

struct JournalCensus {
  int unfinished = 0;  // "committing" or "rolling_back": what a start must finish
  int needingRecovery = 0;
  long newestCommitted = 0;
};

JournalCensus census(const TempFolder& data) {
  JournalCensus c;
  std::error_code ec;
  for (const auto& tx : fs::directory_iterator(data.file("transactions"), ec)) {
    auto text = platform::readWholeFile(tx.path().string() + "/journal.json");
    if (!text) continue;  // killed before its first journal write
    auto journal = parseFileTransactionJournal(*text);
    EXPECT_TRUE(journal.has_value()) << tx.path() << " holds a torn journal";
    if (!journal) continue;
    const std::string_view state = transactionStateText(journal->state);
    if (state == "committing" || state == "rolling_back") ++c.unfinished;
    if (state == "recovery_required") ++c.needingRecovery;
    if (state != "committed") continue;
    auto staged = platform::readWholeFile(tx.path().string() + "/staged/0000.after");
    EXPECT_TRUE(staged.has_value()) << tx.path();
    std::string prefix = "file 0 version ";
    if (staged && staged->starts_with(prefix))
      c.newestCommitted = std::max(c.newestCommitted, std::strtol(staged->c_str() + prefix.size(), nullptr, 10));
  }
  return c;
}

std::vector<std::string> replaceTemporaries(const TempFolder& work) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(work.path()))
    if (e.path().filename().string().find(".havrel-") != std::string::npos) found.push_back(e.path().string());
  return found;
}

TEST(TransactionRecoveryProcess, KilledWriteManyIsWhollyAppliedOrAbsentAfterARestart) {
  const char* roundsText = std::getenv("HAVREL_RECOVERY_ROUNDS");
  const int rounds = roundsText ? std::atoi(roundsText) : 20;
  TempFolder data, work;
  for (int f = 0; f < kTargets; ++f)
    if (existsAtFirst(f)) work.write(targetName(f), versionContent(f, 0));

  std::mt19937 random(std::random_device{}());
  std::string token;
  long acknowledged = 0;       // newest version a call answered 200 for
  int expectedRecovered = 0;   // unfinished journals the kill left
  int interruptedRounds = 0;
  int recoveredSoFar = 0;
  for (int round = 0; round <= rounds; ++round) {
    std::string port = std::to_string(testing::freePort());
    BridgeProcess bridge({{"LOCAL_HAVREL_DATA", data.path()}, {"LOCAL_HAVREL_PORT", port}});
    ASSERT_FALSE(bridge.banner().empty()) << "round " << round;
    HttpClient client("127.0.0.1", std::stoi(port));

    auto health = client.request("GET", "/health");
    ASSERT_EQ(health.status, 200) << health.body;
    Json answer = health.json();
    const Json* count = answer.find("recoveredTransactions");
    ASSERT_NE(count, nullptr) << health.body;
    EXPECT_EQ(intValue(*count, -1), expectedRecovered) << "round " << round;
    // One startup-log line per transaction rolled back.
    recoveredSoFar += expectedRecovered;
    std::string log = data.read("bridge-startup.log");
    int logged = 0;
    for (size_t at = 0; (at = log.find(" rolled back at start (found ", at)) != std::string::npos; ++at) ++logged;
    EXPECT_EQ(logged, recoveredSoFar) << "round " << round;

    JournalCensus after = census(data);
    EXPECT_EQ(after.unfinished, 0) << "round " << round;
    EXPECT_EQ(after.needingRecovery, 0) << "round " << round;
    long version = versionOf(work, 0);
    for (int f = 0; f < kTargets; ++f)
      EXPECT_EQ(versionOf(work, f), version) << "round " << round << ": target " << f << " is not of one transaction";
    EXPECT_EQ(version, after.newestCommitted) << "round " << round;
    EXPECT_GE(version, acknowledged) << "round " << round << ": an acknowledged transaction was lost";
    EXPECT_EQ(replaceTemporaries(work), std::vector<std::string>{}) << "round " << round;
    if (round == rounds || ::testing::Test::HasFailure()) break;

    if (token.empty()) {
      auto paired = client.request("POST", "/pair/start");
      ASSERT_EQ(paired.status, 200) << paired.body;
      token = paired.json().find("token")->asString();
      auto mode = client.request("POST", "/settings/permission-mode", R"({"mode":"yolo"})",
                                 {{"Authorization", "Bearer " + token}});
      ASSERT_EQ(mode.status, 200) << mode.body;
    }

    std::atomic<long> answered{acknowledged};
    std::atomic<int> refusal{0};
    std::thread writer([&, next = version + 1, port] {
      HttpClient calls("127.0.0.1", std::stoi(port));
      for (long v = next;; ++v) {
        try {
          auto reply = calls.request("POST", "/tool/fs.write_many", writeManyBody(work, v),
                                     {{"Authorization", "Bearer " + token}});
          if (reply.status != 200) {
            refusal = reply.status;
            return;
          }
          answered = v;
        } catch (const std::exception&) {
          return;  // the bridge was killed
        }
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 1200)(random)));
    ::kill(bridge.pid(), SIGKILL);
    bridge.waitStatus();
    writer.join();
    EXPECT_EQ(refusal.load(), 0) << "round " << round;
    acknowledged = answered;
    expectedRecovered = census(data).unfinished;
    interruptedRounds += expectedRecovered > 0;
  }
  // Not a check: how often the kill landed inside a commit.
  std::printf("%d of %d kills interrupted a commit\n", interruptedRounds, rounds);
}

}  // namespace
}  // namespace havrel
