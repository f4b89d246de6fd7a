// Permission bits around a commit, a POSIX fact: the transaction's folders
// and copies are the owner's alone, and a rewritten target keeps its mode.
#include <sys/stat.h>

#include <string>

#include "workspace/change/commit_engine.h"
#include "workspace/change/transaction_support.h"

namespace havrel {
namespace {

using testing::textAt;
using testing::TransactionFixture;
using testing::writeOperation;

// Keeps the permission, setuid, setgid and sticky bits; a path stat cannot reach gives 0, which
// fails every comparison.
unsigned permissionBits(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// The transaction folder, its staged and backups folders must be 0700 and the copies in them 0600;
// b is operation 0 and existed, so it has both a staged and a backup copy.
TEST(CommitEngine, TransactionFoldersAndCopiesAreTheOwnersAlone) {
  TransactionFixture fx;
  std::string b = fx.work.write("b.txt", "old b");
  std::string a = fx.work.file("a-new/folder/a.txt");
  auto result =
      commitPreparedFileTransaction(fx.files, {writeOperation(b, 0, "new b"), writeOperation(a, 1, "new a")}, "");
  ASSERT_TRUE(result) << result.error().text();
  std::string folder = fx.data.path() + "/transactions/" + textAt(*result, "transactionId");
  for (const char* sub : {"", "/staged", "/backups"}) EXPECT_EQ(permissionBits(folder + sub), 0700u) << sub;
  EXPECT_EQ(permissionBits(folder + "/staged/0000.after"), 0600u);
  EXPECT_EQ(permissionBits(folder + "/backups/0000.before"), 0600u);
}

// Each mode set by chmod must still be there after the commit replaces the file's content.
TEST(CommitEngine, RewrittenTargetsKeepTheirPermissionBits) {
  TransactionFixture fx;
  for (unsigned mode : {0600u, 0755u, 0640u}) {
    std::string path = fx.work.write("f" + std::to_string(mode), "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    auto result = commitPreparedFileTransaction(fx.files, {writeOperation(path, 0, "new")}, "");
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(permissionBits(path), mode);
  }
}

}  // namespace
}  // namespace havrel
