// The kept outcomes of answered approvals stay bounded: by count (the oldest
// go first), by the size of one result (kept as an error instead), and by
// the size of all results together.
#include "tools/approval_outcomes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/test_environment.h"

namespace havrel {
namespace {

using testing::TestEnvironment;

struct ClockedOutcomes {
  TestEnvironment env;
  SteadyTime now = std::chrono::steady_clock::now();
  ApprovalOutcomes outcomes{env};
  ClockedOutcomes() {
    env.clock = [this] { return now; };
  }
  // Each decision a second after the last, so "oldest" is well defined.
  void tick() { now += std::chrono::seconds(1); }
};

Json resultOfSize(size_t bytes) { return JsonMap{{"content", std::string(bytes, 'x')}}; }

TEST(ApprovalOutcomes, TheHundredAndFirstOutcomeDropsTheOldest) {
  ClockedOutcomes clocked;
  for (int i = 0; i < 101; ++i) {
    clocked.outcomes.denied("id-" + std::to_string(i));
    clocked.tick();
  }
  EXPECT_EQ(clocked.outcomes.find("id-0"), std::nullopt);
  EXPECT_EQ(clocked.outcomes.find("id-1"), Json(JsonMap{{"state", "denied"}}));
  EXPECT_EQ(clocked.outcomes.find("id-100"), Json(JsonMap{{"state", "denied"}}));
}

TEST(ApprovalOutcomes, AResultTooLargeIsKeptAsAnError) {
  ClockedOutcomes clocked;
  clocked.outcomes.approved("big", resultOfSize(ApprovalOutcomes::kMaxResultBytes + 1));
  EXPECT_EQ(clocked.outcomes.find("big"),
            Json(JsonMap{{"state", "approved"}, {"error", kResultTooLargeMessage}}));
  clocked.outcomes.approved("small", resultOfSize(10));
  EXPECT_EQ(clocked.outcomes.find("small"), Json(JsonMap{{"state", "approved"}, {"result", resultOfSize(10)}}));
  clocked.outcomes.failed("failed", "path is required");
  EXPECT_EQ(clocked.outcomes.find("failed"), Json(JsonMap{{"state", "approved"}, {"error", "path is required"}}));
}

TEST(ApprovalOutcomes, AllResultsTogetherStayUnderTheirBound) {
  ClockedOutcomes clocked;
  // Four results just under the single bound fill the total; the fifth
  // pushes out the first.
  size_t each = ApprovalOutcomes::kMaxResultBytes - 100;
  for (int i = 0; i < 5; ++i) {
    clocked.outcomes.approved("r" + std::to_string(i), resultOfSize(each));
    clocked.tick();
  }
  EXPECT_EQ(clocked.outcomes.find("r0"), std::nullopt);
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(clocked.outcomes.find("r" + std::to_string(i)).has_value()) << i;
}

}  // namespace
}  // namespace havrel
