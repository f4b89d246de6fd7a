// Kills a process at random moments while it commits multi-file transactions
// and checks that every target holds exactly one whole version afterwards,
// and that the recovery at start then leaves each transaction wholly applied
// or wholly absent.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/file_system.h"
#include "workspace/change/multi_file_tools.h"
#include "workspace/change/transaction_recovery.h"
#include "workspace/change/transaction_support.h"

namespace havrel {
namespace {

constexpr int kTargets = 5;

std::string versionContent(int file, long version) {
  std::string head = "file " + std::to_string(file) + " version " + std::to_string(version) + "\n";
  std::string body;
  size_t size = 4096 + static_cast<size_t>(file) * 50000 + static_cast<size_t>(version % 7) * 1000;
  while (body.size() < size) body += head;
  return body;
}

// The version a target holds, or -1 when it is not exactly one whole version.
long versionOf(int file, const std::string& content) {
  std::string prefix = "file " + std::to_string(file) + " version ";
  if (!content.starts_with(prefix)) return -1;
  long version = std::strtol(content.c_str() + prefix.size(), nullptr, 10);
  return content == versionContent(file, version) ? version : -1;
}

[[noreturn]] void commitForever(const std::string& dataDir, const std::vector<std::string>& targets, long version) {
  FileTransactions store(dataDir);
  for (;; ++version) {
    JsonArray files;
    for (int f = 0; f < kTargets; ++f) files.push_back(JsonMap{{"path", targets[f]}, {"content", versionContent(f, version)}});
    if (!fsWriteMany(store, testing::fileArgs(std::move(files)))) std::_Exit(3);
  }
}

// Highest version among journals that say "committed". Every journal must
// be whole and, once recovered, in a state no crash leaves unfinished.
long newestCommittedVersion(const std::string& dataDir, bool recovered) {
  long newest = 0;
  std::error_code ec;
  for (const auto& tx : std::filesystem::directory_iterator(dataDir + "/transactions", ec)) {
    auto text = platform::readWholeFile(tx.path().string() + "/journal.json");
    if (!text) continue;  // killed before its first journal write
    auto journal = parseFileTransactionJournal(*text);
    EXPECT_TRUE(journal.has_value()) << tx.path() << " holds a torn journal";
    if (!journal) continue;
    const std::string_view state = transactionStateText(journal->state);
    if (recovered) {
      EXPECT_TRUE(state == "committed" || state == "rolled_back" || state == "prepared")
          << tx.path() << " is still " << state;
    }
    if (state != "committed") continue;
    auto staged = platform::readWholeFile(tx.path().string() + "/staged/0000.after");
    EXPECT_TRUE(staged.has_value());
    if (staged) newest = std::max(newest, versionOf(0, *staged));
  }
  return newest;
}

std::vector<std::string> replaceTemporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.path().filename().string().find(".havrel-") != std::string::npos) found.push_back(e.path().string());
  return found;
}

TEST(CrashSafety, KilledCommitsLeaveWholeOldOrNewFiles) {
  const char* roundsText = std::getenv("HAVREL_CRASH_ROUNDS");
  const int rounds = roundsText ? std::atoi(roundsText) : 25;
  testing::TempFolder data, work;
  std::vector<std::string> targets;
  for (int f = 0; f < kTargets; ++f) targets.push_back(work.write("t" + std::to_string(f), versionContent(f, 0)));
  std::mt19937 random(std::random_device{}());
  std::vector<long> previous(kTargets, 0);
  for (int round = 1; round <= rounds; ++round) {
    long next = *std::max_element(previous.begin(), previous.end()) + 1;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) commitForever(data.path(), targets, next);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(1, 400)(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the committing process ended by itself: " << status;

    std::vector<long> now;
    for (int f = 0; f < kTargets; ++f) {
      long v = versionOf(f, work.read("t" + std::to_string(f)));
      ASSERT_GE(v, 0) << "round " << round << ": target " << f << " is torn";
      EXPECT_GE(v, previous[f]) << "round " << round << ": target " << f << " went back";
      now.push_back(v);
    }
    // Every commit replaces the targets in path order, so a newer version
    // only ever covers a prefix of them.
    EXPECT_TRUE(std::is_sorted(now.rbegin(), now.rend())) << "round " << round;
    EXPECT_GE(now.back(), newestCommittedVersion(data.path(), false))
        << "round " << round << ": a committed version was lost";

    // The next start rolls the interrupted commit back: every target then
    // holds the newest committed version, and no temporary is left.
    FileTransactions restarted(data.path());
    auto recovered = recoverInterruptedTransactions(restarted);
    EXPECT_LE(recovered.size(), 1u) << "round " << round;
    for (const auto& r : recovered) {
      EXPECT_EQ(r.state, TransactionState::RolledBack) << "round " << round << ": " << recoveryLogLine(r);
      EXPECT_TRUE(r.problems.empty()) << "round " << round << ": " << recoveryLogLine(r);
    }
    long committed = newestCommittedVersion(data.path(), true);
    for (int f = 0; f < kTargets; ++f)
      EXPECT_EQ(versionOf(f, work.read("t" + std::to_string(f))), committed) << "round " << round << ": target " << f;
    EXPECT_EQ(replaceTemporaries(work.path()), std::vector<std::string>{}) << "round " << round;
    previous.assign(kTargets, committed);
  }
}

}  // namespace
}  // namespace havrel
