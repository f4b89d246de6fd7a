// Recovery at start of a transaction whose target is a symbolic link: the
// commit replaced the file the link leads to, so that is the file restored
// and the folder where its temporaries are removed.
#include <filesystem>

#include "workspace/change/commit_engine.h"
#include "workspace/change/transaction_recovery.h"
#include "workspace/change/transaction_support.h"

namespace havrel {
namespace {

namespace fs = std::filesystem;
using testing::textAt;
using testing::TransactionFixture;
using testing::writeOperation;

TEST(TransactionRecoveryPosix, ALinkedTargetIsRestoredWhereTheLinkLeads) {
  TransactionFixture fx;
  std::string real = fx.work.write("real/a", "old a");
  std::string link = fx.work.file("a");
  fs::create_symlink(real, link);
  auto result = commitPreparedFileTransaction(fx.files, {writeOperation(link, 0, "new a")}, "");
  ASSERT_TRUE(result) << result.error().text();
  ASSERT_EQ(fx.work.read("real/a"), "new a");

  // Back to what a kill just after the replace leaves.
  std::string id = textAt(*result, "id");
  FileTransactionJournal journal = testing::storedJournal(fx.files, id);
  journal.state = TransactionState::Committing;
  ASSERT_TRUE(writeFileTransactionJournal(transactionFolder(fx.data.path(), id), journal));
  std::string leftover = fx.work.write("real/a.havrel-0123abcd.tmp", "new a");

  auto recovered = recoverInterruptedTransactions(fx.files);
  ASSERT_EQ(recovered.size(), 1u);
  EXPECT_EQ(recovered[0].state, TransactionState::RolledBack) << recoveryLogLine(recovered[0]);
  EXPECT_EQ(recovered[0].removedTemporaries, 1);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fx.work.read("real/a"), "old a");
  EXPECT_FALSE(fs::exists(leftover));
}

}  // namespace
}  // namespace havrel
