// The single-file tools and the previews on what only POSIX systems show:
// symbolic links written through, permission bits kept, a read-only file
// refused to another user, two writers and a reader at once, named pipes,
// devices, sockets and huge sparse files refused at once within a memory
// limit, and a full disk that leaves the old file whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "support/temp_folder.h"
#include "support/json_text.h"
#include "workspace/change/multi_file_tools.h"
#include "workspace/change/single_file_edits.h"
#include "workspace/change/transaction_support.h"
#include "workspace/change/undo.h"
#include "workspace/read/diff_preview.h"

namespace havrel {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::parsed;

unsigned permissionBits(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

struct AtomicWritesOnPosix : ::testing::Test, testing::TransactionFixture {
  // The writing tools in turn on one file, each result checked by the test.
  struct Step {
    const char* name;
    std::function<ToolResult(const std::string& path)> run;
    std::string after;
  };
  std::vector<Step> steps() {
    return {
        {"write",
         [this](const std::string& p) {
           return fsWrite(files, {{"path", Json(p)}, {"content", Json("one two")}});
         },
         "one two"},
        {"edit",
         [this](const std::string& p) {
           return fsEdit(files, {{"path", Json(p)}, {"search", Json("one")}, {"replace", Json("1")}});
         },
         "1 two"},
        {"patch",
         [this](const std::string& p) {
           return fsPatch(files, {{"path", Json(p)}, {"hunks", parsed(R"([{"search":"two","replace":"2"}])")}});
         },
         "1 2"},
        {"write_many",
         [this](const std::string& p) { return fsWriteMany(files, testing::fileArgs({testing::entry(p, "many")})); },
         "many"},
    };
  }
};

TEST_F(AtomicWritesOnPosix, LinksAreWrittenThroughAndStayLinks) {
  const std::string target = work.write("real/target.txt", "start");
  fs::create_symlink("real/target.txt", work.file("link.txt"));
  fs::create_symlink("link.txt", work.file("chain.txt"));
  std::string firstBackup;
  for (const auto& step : steps()) {
    auto result = step.run(work.file("chain.txt"));
    ASSERT_TRUE(result.has_value()) << step.name << ": " << result.error().message;
    if (firstBackup.empty()) firstBackup = result->at("backupId").asString();
    EXPECT_EQ(work.read("real/target.txt"), step.after) << step.name;
    EXPECT_TRUE(fs::is_symlink(work.file("link.txt"))) << step.name;
    EXPECT_TRUE(fs::is_symlink(work.file("chain.txt"))) << step.name;
    EXPECT_EQ(namesIn(work.path()), (std::vector<std::string>{"chain.txt", "link.txt", "real"})) << step.name;
    EXPECT_EQ(namesIn(work.file("real")), std::vector<std::string>{"target.txt"}) << step.name;
  }
  ASSERT_TRUE(fsUndo(files, {{"backupId", Json(firstBackup)}}).has_value());
  EXPECT_EQ(work.read("real/target.txt"), "start");
  EXPECT_TRUE(fs::is_symlink(work.file("chain.txt")));

  // A link to a file still to be made: the write makes it, the link stays.
  fs::create_symlink("real/new.txt", work.file("dangling.txt"));
  ASSERT_TRUE(fsWrite(files, {{"path", Json(work.file("dangling.txt"))}, {"content", Json("made")}}).has_value());
  EXPECT_TRUE(fs::is_symlink(work.file("dangling.txt")));
  EXPECT_EQ(work.read("real/new.txt"), "made");
}

TEST_F(AtomicWritesOnPosix, PermissionBitsAreKept) {
  for (unsigned mode : {0600u, 0640u, 0664u, 0755u, 02750u}) {
    const std::string name = "mode-" + std::to_string(mode) + ".txt";
    const std::string path = work.write(name, "start");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    std::string firstBackup;
    for (const auto& step : steps()) {
      auto result = step.run(path);
      ASSERT_TRUE(result.has_value()) << step.name << ": " << result.error().message;
      if (firstBackup.empty()) firstBackup = result->at("backupId").asString();
      EXPECT_EQ(permissionBits(path), mode) << step.name << " " << name;
    }
    ASSERT_TRUE(fsUndo(files, {{"backupId", Json(firstBackup)}}).has_value());
    EXPECT_EQ(work.read(name), "start");
    EXPECT_EQ(permissionBits(path), mode) << "undo " << name;
  }
}

// A rename needs only the folder's write access; a file its owner made
// read-only must still be refused. Checked as an ordinary user, since an
// administrator may write anything (whole_file_write_test.cpp covers the
// other case).
TEST_F(AtomicWritesOnPosix, ReadOnlyFileInAWritableFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user; WholeFileWrite covers this user";
  constexpr uid_t kNobody = 65534;
  const std::string path = work.write("locked.txt", "keep me");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  for (const std::string& owned : {work.path(), path, data.path()})
    ASSERT_EQ(::chown(owned.c_str(), kNobody, kNobody), 0);
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) std::_Exit(3);
    auto result = fsWrite(files, {{"path", Json(path)}, {"content", Json("replaced")}});
    if (result) std::_Exit(1);
    std::_Exit(result.error().message == "open " + path + ": permission denied" ? 0 : 2);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written; 2: another error; 3: could not become another user";
  EXPECT_EQ(work.read("locked.txt"), "keep me");
  EXPECT_EQ(namesIn(work.path()), std::vector<std::string>{"locked.txt"});
}

// Two callers write the same file at once while a third reads it: every
// read and the end result are one writer's whole text. Written in place, the
// reader would see cut or mixed texts. (Windows refuses to rename over a
// file that another handle holds open, so there a write can fail instead.)
TEST_F(AtomicWritesOnPosix, ConcurrentWritersLeaveOneWholeText) {
  constexpr int kRounds = 200;
  const std::string path = work.write("shared.txt", "start");
  const std::string textA(256 * 1024, 'A');
  const std::string textB = std::string(192 * 1024, 'B') + "\n";
  std::atomic<bool> writing{true};
  std::mutex failuresMutex;
  std::vector<std::string> failures;
  auto writer = [&](const std::string& text) {
    for (int i = 0; i < kRounds; ++i) {
      auto written = fsWrite(files, {{"path", Json(path)}, {"content", Json(text)}});
      if (written) continue;
      std::lock_guard lock(failuresMutex);
      failures.push_back(written.error().message);
    }
  };
  std::vector<std::string> torn;
  int reads = 0;
  std::thread reader([&] {
    while (writing.load()) {
      auto now = platform::readWholeFile(path);
      ++reads;
      std::string seen = now ? *now : now.error().message;
      if (seen != "start" && seen != textA && seen != textB && torn.size() < 3) torn.push_back(seen.substr(0, 80));
    }
  });
  std::thread a(writer, textA);
  std::thread b(writer, textB);
  a.join();
  b.join();
  writing = false;
  reader.join();
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed writes, e.g. " << failures.front();
  EXPECT_TRUE(torn.empty()) << torn.size() << " torn reads of " << reads << ", e.g. \"" << torn.front() << "\"";
  const std::string end = work.read("shared.txt");
  EXPECT_TRUE(end == textA || end == textB) << end.size() << " bytes";
  EXPECT_EQ(namesIn(work.path()), std::vector<std::string>{"shared.txt"});
}

// --- what is not a regular file, or far too large ---------------------------

// Runs every probe in a child whose address space is capped and which is
// killed if it takes more than 20 s, and returns each probe's answer (its
// error text, or "succeeded"); a child that hung or ran out of memory fails
// the test instead.
std::vector<std::string> answersWithinLimits(const std::vector<std::function<ToolResult()>>& probes) {
  int pipeFds[2];
  EXPECT_EQ(::pipe(pipeFds), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    // What the process maps now, plus 256 MiB for the work itself.
    rlim_t mapped = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("VmSize:")) mapped = std::stoull(line.substr(7)) * 1024;
    rlimit limit{mapped + (rlim_t{256} << 20), mapped + (rlim_t{256} << 20)};
    ::setrlimit(RLIMIT_AS, &limit);
    ::alarm(20);
    std::string out;
    try {
      for (const auto& probe : probes) {
        auto result = probe();
        out += (result ? std::string("succeeded") : result.error().message) + '\n';
      }
    } catch (const std::bad_alloc&) {
      std::_Exit(4);
    } catch (...) {
      std::_Exit(5);
    }
    for (size_t done = 0; done < out.size();) {
      ssize_t n = ::write(pipeFds[1], out.data() + done, out.size() - done);
      if (n <= 0) std::_Exit(2);
      done += static_cast<size_t>(n);
    }
    std::_Exit(0);
  }
  ::close(pipeFds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::string death = "the probing child died: status " + std::to_string(status);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) death = "a probe hung";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 4) death = "a probe ran out of memory";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << death;
  std::vector<std::string> answers;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    answers.push_back(text.substr(start, end - start));
  return answers;
}

TEST_F(AtomicWritesOnPosix, PipesDevicesSocketsAndHugeFilesAreRefusedAtOnce) {
  const std::string fifo = work.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string sparse = work.write("sparse.bin", "");
  fs::resize_file(sparse, 100u << 20);  // 100 MB that cost no disk
  const std::string socketPath = work.file("socket");
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);

  struct Input {
    const char* name;
    std::string path;
    std::string refusal;  // what the reading tools answer
    bool regular;         // the status checks of fs.delete and fs.move pass
  } inputs[] = {
      {"named pipe without a writer", fifo, "not a regular file: " + fifo, false},
      {"endless device", "/dev/zero", "not a regular file: /dev/zero", false},
      {"socket", socketPath, "not a regular file: " + socketPath, false},
      {"100 MB sparse file", sparse, "file is larger than 64 MiB: " + sparse, true},
  };
  const JsonArray hunks{JsonMap{{"search", Json("a")}}};
  struct Tool {
    const char* name;
    std::function<ToolResult(const std::string& path)> call;
    std::string notRegular;  // its own refusal of a non-regular file, if any
  };
  const std::vector<Tool> tools = {
      {"fs.diff",
       [](const std::string& p) {
         return fsDiff({{"path", Json(p)}, {"content", Json("x")}});
       },
       ""},
      {"fs.diff by search",
       [](const std::string& p) {
         return fsDiff({{"path", Json(p)}, {"search", Json("a")}, {"replace", Json("b")}});
       },
       ""},
      {"fs.diff_many", [](const std::string& p) { return fsDiffMany(testing::fileArgs({testing::entry(p, "x")})); },
       ""},
      {"fs.write",
       [&](const std::string& p) {
         return fsWrite(files, {{"path", Json(p)}, {"content", Json("x")}});
       },
       ""},
      {"fs.edit",
       [&](const std::string& p) {
         return fsEdit(files, {{"path", Json(p)}, {"search", Json("a")}, {"replace", Json("b")}});
       },
       ""},
      {"fs.patch",
       [&](const std::string& p) {
         return fsPatch(files, {{"path", Json(p)}, {"hunks", Json(hunks)}});
       },
       ""},
      {"fs.write_many",
       [&](const std::string& p) { return fsWriteMany(files, testing::fileArgs({testing::entry(p, "x")})); }, ""},
      {"fs.patch_many",
       [&](const std::string& p) {
         return fsPatchMany(files, testing::fileArgs({JsonMap{{"path", Json(p)}, {"hunks", Json(hunks)}}}));
       },
       ""},
      {"fs.delete",
       [&](const std::string& p) {
         return fsDelete(files, {{"path", Json(p)}});
       },
       "fs.delete only deletes regular files"},
      {"fs.move",
       [&](const std::string& p) {
         return fsMove(files, {{"path", Json(p)}, {"targetPath", Json(work.file("moved"))}});
       },
       "fs.move only moves regular files"},
  };

  std::vector<std::function<ToolResult()>> probes;
  std::vector<std::string> names, expected;
  for (const auto& input : inputs) {
    for (const auto& tool : tools) {
      probes.push_back([&tool, path = input.path] { return tool.call(path); });
      names.push_back(std::string(tool.name) + " of a " + input.name);
      expected.push_back(!input.regular && !tool.notRegular.empty() ? tool.notRegular : input.refusal);
    }
  }
  std::vector<std::string> answers = answersWithinLimits(probes);
  ASSERT_EQ(answers.size(), probes.size());
  for (size_t i = 0; i < probes.size(); ++i)
    EXPECT_TRUE(answers[i].ends_with(expected[i])) << names[i] << ": " << answers[i];
  ::close(listener);

  // Nothing was written, moved or backed up.
  EXPECT_EQ(namesIn(work.path()), (std::vector<std::string>{"fifo", "socket", "sparse.bin"}));
  EXPECT_EQ(fs::file_size(sparse), 100u << 20);
  EXPECT_TRUE(namesIn(data.file("backups")).empty());
}

// --- a full disk --------------------------------------------------------------

// A 1 MiB tmpfs mounted over a folder of the test, unmounted at the end.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& folder) : folder_(folder) {
    fs::create_directories(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m,mode=0755") == 0) {
      mounted_ = true;
    } else {
      error_ = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string error_;
};

TEST_F(AtomicWritesOnPosix, FullDiskFailsClearlyAndKeepsTheOldFile) {
  const std::string disk = work.file("small-disk");
  SmallDisk small(disk);
  if (!small.mounted()) GTEST_SKIP() << "a 1 MiB tmpfs cannot be mounted here: " << small.error();
  const std::string path = disk + "/file.txt";
  const std::string old(300 * 1024, 'o');
  const std::string big(900 * 1024, 'n');  // more than the 700 KiB left beside the old text
  struct Case {
    const char* name;
    std::function<ToolResult()> call;
  } cases[] = {
      {"write",
       [&] {
         return fsWrite(files, {{"path", Json(path)}, {"content", Json(big)}});
       }},
      {"edit",
       [&] {
         return fsEdit(files, {{"path", Json(path)}, {"search", Json("ooo")}, {"replace", Json(big)}});
       }},
      {"patch",
       [&] {
         return fsPatch(files, {{"path", Json(path)},
                              {"hunks", Json(JsonArray{JsonMap{{"search", Json("o")}, {"replace", Json(big)}}})}});
       }},
  };
  for (const auto& c : cases) {
    work.write("small-disk/file.txt", old);
    auto result = c.call();
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().message, "write " + path + ": no space left on device") << c.name;
    EXPECT_EQ(work.read("small-disk/file.txt"), old) << c.name;
    EXPECT_EQ(namesIn(disk), std::vector<std::string>{"file.txt"}) << c.name;
  }

  // An undo that restores more than the disk holds leaves the present text.
  work.write("small-disk/file.txt", old);
  auto shrink = fsWrite(files, {{"path", Json(path)}, {"content", Json("tiny")}});
  ASSERT_TRUE(shrink.has_value()) << shrink.error().message;
  work.write("small-disk/filler", std::string(800 * 1024, 'f'));
  auto undone = fsUndo(files, {{"backupId", shrink->at("backupId")}});
  ASSERT_FALSE(undone.has_value());
  EXPECT_EQ(undone.error().message, "write " + path + ": no space left on device");
  EXPECT_EQ(work.read("small-disk/file.txt"), "tiny");
  EXPECT_EQ(namesIn(disk), (std::vector<std::string>{"file.txt", "filler"}));
}

}  // namespace
}  // namespace havrel
