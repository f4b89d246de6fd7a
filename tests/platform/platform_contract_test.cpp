// The contract of the platform layer, checked through its interface alone:
// this file uses nothing but the platform headers, the standard library and
// the test framework, so the same checks run against every implementation.
// Where the two command shells differ, commandFor picks the text by the
// platform's path separator.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/crypto.h"
#include "platform/file_reading.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/running_processes.h"
#include "platform/system.h"

namespace havrel::platform {
namespace {

using namespace std::chrono_literals;

// The platform's own path separator decides which shell syntax and which link behaviour a test
// expects. A backslash means the Windows rules apply.
bool onWindows() { return pathSeparator() == '\\'; }

// A command line for /bin/sh or for cmd.exe.
std::string commandFor(const std::string& posixShell, const std::string& windowsShell) {
  return onWindows() ? windowsShell : posixShell;
}

// Output without the line ends and blanks the two shells add differently.
std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  // Only the end of the text is trimmed, so blanks at the start of the output still count in a
  // comparison.
  return std::string(text);
}

// The path is built from a u8string so that std::filesystem reads the bytes as UTF-8. Building it
// from a narrow string would use the locale encoding instead, which on Windows changes non-ASCII
// names.
std::filesystem::path nativePath(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }

// This is the reverse conversion, giving back the UTF-8 string form that the platform functions
// take.
std::string utf8Path(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A fresh folder under the system's temporary folder for each test.
class PlatformContract : public ::testing::Test {
 protected:
  // Six random bytes give a 12-hex-digit suffix, so repeated or parallel runs get distinct
  // folders. If randomness or folder creation fails, SetUp's assertion stops the test before its
  // body runs.
  void SetUp() override {
    auto id = randomBytes(6);
    ASSERT_TRUE(id.has_value());
    root_ = joinPath(utf8Path(std::filesystem::temp_directory_path()), "havrel-contract-" + hexLower(*id));
    ASSERT_TRUE(makeFolders(root_, Access::OwnerOnly).has_value()) << root_;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failing cleanup from throwing out of TearDown. Anything it
    // cannot remove is left behind silently.
    std::filesystem::remove_all(nativePath(root_), ec);
  }

  // Building the path only joins it under the test folder; nothing on disk is touched.
  std::string at(std::string_view name) const { return childPath(root_, name); }
  std::string write(std::string_view name, std::string_view bytes) const {
    std::string path = at(name);
    // A failed write is recorded as a test failure, but the path is still returned so the rest of
    // the test can go on.
    EXPECT_TRUE(writeWholeFile(path, bytes, Access::Shared).has_value()) << path;
    return path;
  }
  std::string readBack(const std::string& path) const {
    auto bytes = readWholeFile(path);
    EXPECT_TRUE(bytes.has_value()) << path << ": " << (bytes ? "" : bytes.error().message);
    // An unreadable file yields a marker text that no test expects. A later comparison then fails
    // visibly instead of matching an empty file.
    return bytes.value_or("<unreadable>");
  }
  std::vector<std::string> names(const std::string& folder) const {
    std::vector<std::string> out;
    auto listing = listFolder(folder);
    // A failed listing records a failure and gives an empty list. Names keep the order listFolder
    // returns, which the listing test requires to be byte order.
    EXPECT_TRUE(listing.has_value()) << folder;
    if (listing)
      for (const auto& entry : *listing) out.push_back(entry.name);
    return out;
  }

  // This holds the absolute UTF-8 path of this test's own folder, set in SetUp. Every test writes
  // only beneath it.
  std::string root_;
};

// An error of the platform names its operation and path before the system's
// text, and carries the kind.
void expectFileError(const Error& error, const std::string& path, FileErrorKind kind) {
  // The path must appear with a space before it and ": " after it. For example, "open /x/y: system
  // text" contains " /x/y: ". Wrapped messages still pass, because wrapping only adds a prefix.
  EXPECT_NE(error.message.find(" " + path + ": "), std::string::npos) << error.message;
  EXPECT_EQ(fileErrorKind(error), kind) << error.message;
}

// --- whole files ------------------------------------------------------------

TEST_F(PlatformContract, WholeFilesKeepEveryByte) {
  // The bytes include a NUL, a CR LF pair and high byte values. Any text-mode translation, or any
  // handling that stops at NUL, would change what reads back.
  const std::string binary("a\0b\r\n\x1a\xff\n", 8);
  struct Case {
    std::string name;
    std::vector<std::string> writes;  // writeWholeFile, then each further one appended
    std::string content;
  } cases[] = {
      {"plain.txt", {"hello"}, "hello"},
      {"empty", {""}, ""},
      {"binary.bin", {binary}, binary},
      {"appended", {"one", "\r\ntwo", "\n"}, "one\r\ntwo\n"},
      {"\xc3\xa4-\xe6\x97\xa5\xe6\x9c\xac.txt", {"non-ASCII name"}, "non-ASCII name"},
  };
  for (const auto& c : cases) {
    // The first entry of writes creates or truncates the file, and appendToFile adds the rest in
    // order. For example, "one", "\r\ntwo" and "\n" read back as "one\r\ntwo\n".
    std::string path = write(c.name, c.writes[0]);
    for (size_t i = 1; i < c.writes.size(); ++i)
      EXPECT_TRUE(appendToFile(path, c.writes[i], Access::Shared).has_value()) << c.name;
    EXPECT_EQ(readBack(path), c.content) << c.name;
    // The content comes inside a second optional, where an inner nullopt would mean the file is
    // missing. Here that case is shown as "<missing>" so that it fails the comparison.
    auto present = readFileIfPresent(path);
    ASSERT_TRUE(present.has_value()) << c.name;
    EXPECT_EQ(present->value_or("<missing>"), c.content) << c.name;
  }

  // Writing again truncates; appending creates a missing file; a flushed
  // write reads back the same.
  std::string path = write("plain.txt", "hi");
  EXPECT_EQ(readBack(path), "hi");
  ASSERT_TRUE(appendToFile(at("new-log"), "line\n", Access::OwnerOnly).has_value());
  EXPECT_EQ(readBack(at("new-log")), "line\n");
  ASSERT_TRUE(writeFileFlushed(at("flushed"), binary, Access::OwnerOnly).has_value());
  EXPECT_EQ(readBack(at("flushed")), binary);
}

// Only a not-found failure becomes an empty inner optional. The outer result stays a success both
// for a missing file and for a file under a missing folder.
TEST_F(PlatformContract, MissingFilesAreNotFoundAndOtherFailuresAreErrors) {
  const std::string missing = at("missing");
  const std::string underMissing = joinPath(at("no-folder"), "file");
  for (const std::string& path : {missing, underMissing}) {
    auto read = readWholeFile(path);
    ASSERT_FALSE(read.has_value()) << path;
    expectFileError(read.error(), path, FileErrorKind::NotFound);
    EXPECT_TRUE(isNotFound(read.error()));
    auto present = readFileIfPresent(path);
    ASSERT_TRUE(present.has_value()) << path;
    EXPECT_FALSE(present->has_value()) << path;
  }
  // Writing under a missing folder creates nothing.
  auto written = writeWholeFile(underMissing, "x", Access::Shared);
  ASSERT_FALSE(written.has_value());
  expectFileError(written.error(), underMissing, FileErrorKind::NotFound);
  EXPECT_TRUE(names(root_).empty());

  // A folder is not a file to read.
  ASSERT_TRUE(makeFolders(at("folder"), Access::Shared).has_value());
  // A folder is not treated as absent. readFileIfPresent therefore reports an error for it rather
  // than an empty optional.
  EXPECT_FALSE(readWholeFile(at("folder")).has_value());
  EXPECT_FALSE(readFileIfPresent(at("folder")).has_value());
}

// The kind travels with the error, not inside its text. fileError builds the message from the
// operation, path and system text, and wrapError only adds prefixes. A message that merely reads
// like a not-found text still has kind Other.
TEST_F(PlatformContract, FileErrorsCarryTheirKindThroughWrapping) {
  for (FileErrorKind kind : {FileErrorKind::NotFound, FileErrorKind::AlreadyExists, FileErrorKind::NotAFolder,
                             FileErrorKind::IsAFolder, FileErrorKind::PermissionDenied, FileErrorKind::Other}) {
    Error error = fileError("open", "/x/y", kind, "system text");
    EXPECT_EQ(error.message, "open /x/y: system text");
    EXPECT_EQ(fileErrorKind(error), kind);
    Error wrapped = wrapError("outer: ", wrapError("inner: ", error));
    EXPECT_EQ(wrapped.message, "outer: inner: open /x/y: system text");
    EXPECT_EQ(fileErrorKind(wrapped), kind);
    EXPECT_EQ(isNotFound(wrapped), kind == FileErrorKind::NotFound);
  }
  EXPECT_EQ(fileErrorKind(makeError("no such file or directory")), FileErrorKind::Other);

  auto real = readWholeFile(at("missing"));
  ASSERT_FALSE(real.has_value());
  // A real failure from a file function keeps its kind through a wrap, just like an error built
  // with fileError.
  EXPECT_EQ(fileErrorKind(wrapError("reading config: ", real.error())), FileErrorKind::NotFound);
}

// --- durable replace, rename, remove -----------------------------------------

TEST_F(PlatformContract, ReplaceFileDurablyLeavesOnlyTheNewContent) {
  // before is nullopt when the target must not exist beforehand. The sizes run from nothing to a
  // mebibyte, so both shrinking and growing replacements are covered.
  struct Case {
    std::string name;
    std::optional<std::string> before;
    std::string after;
  } cases[] = {
      {"existing", "old content", "new content"},
      {"shrinks", std::string(100000, 'o'), "n"},
      {"grows", "o", std::string(1 << 20, 'n')},
      {"emptied", "old", ""},
      {"new-file", std::nullopt, "created"},
  };
  for (const auto& c : cases) {
    if (c.before) write(c.name, *c.before);
    ASSERT_TRUE(replaceFileDurably(at(c.name), c.after).has_value()) << c.name;
    EXPECT_EQ(readBack(at(c.name)), c.after) << c.name;
  }
  // No temporary or set-aside copy is left beside the targets.
  EXPECT_EQ(names(root_), (std::vector<std::string>{"emptied", "existing", "grows", "new-file", "shrinks"}));

  // A copy that cannot be made fails naming the target, not the copy.
  const std::string orphan = joinPath(at("no-folder"), "file");
  // A missing parent folder fails the call. The error must name the caller's path with kind
  // NotFound, and its text must contain no ".tmp".
  auto refused = replaceFileDurably(orphan, "x");
  ASSERT_FALSE(refused.has_value());
  expectFileError(refused.error(), orphan, FileErrorKind::NotFound);
  EXPECT_EQ(refused.error().message.find(".tmp"), std::string::npos) << refused.error().message;
}

// checkWritable must not truncate or create anything. The existing content survives, a missing
// file is reported as NotFound rather than created, and the final listing shows no new entry.
TEST_F(PlatformContract, CheckWritableChangesNothing) {
  write("file", "kept");
  EXPECT_TRUE(checkWritable(at("file")).has_value());
  EXPECT_EQ(readBack(at("file")), "kept");

  auto missing = checkWritable(at("missing"));
  ASSERT_FALSE(missing.has_value());
  expectFileError(missing.error(), at("missing"), FileErrorKind::NotFound);
  ASSERT_TRUE(makeFolders(at("folder"), Access::Shared).has_value());
  EXPECT_FALSE(checkWritable(at("folder")).has_value());
  EXPECT_EQ(names(root_), (std::vector<std::string>{"file", "folder"}));
}

TEST_F(PlatformContract, HardLinksAreCounted) {
  write("one", "shared bytes");
  ASSERT_TRUE(makeFolders(at("folder"), Access::Shared).has_value());
  auto single = fileStatus(at("one"));
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(single->linkCount, 1u);

  // The hard link makes "two" a second name for the same file, so both names must report a count
  // of 2. The folder is expected to report 1.
  std::filesystem::create_hard_link(nativePath(at("one")), nativePath(at("two")));
  for (const char* name : {"one", "two"}) {
    auto status = fileStatus(at(name));
    ASSERT_TRUE(status.has_value()) << name;
    EXPECT_EQ(status->linkCount, 2u) << name;
  }
  auto folder = fileStatus(at("folder"));
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->linkCount, 1u);
}

TEST_F(PlatformContract, FollowLinksKeepsPathsThatAreNoLinks) {
  write("file", "x");
  // Paths with no link anywhere come back unchanged and without error, even when they are missing
  // or under a missing folder.
  for (const std::string& path : {at("file"), at("missing"), joinPath(at("no-folder"), "file")}) {
    auto reached = followLinks(path);
    ASSERT_TRUE(reached.has_value()) << path << ": " << reached.error().message;
    EXPECT_EQ(*reached, path);
  }
}

TEST_F(PlatformContract, FollowLinksReachesWhatALinkLeadsTo) {
  write("target", "the linked bytes");
  ASSERT_TRUE(makeFolders(at("sub"), Access::Shared).has_value());
  std::error_code ec;
  // Creating a symbolic link may be refused when the process lacks the right to make links. The
  // test is then skipped rather than failed.
  std::filesystem::create_symlink("target", nativePath(at("link")), ec);
  if (ec) GTEST_SKIP() << "symbolic links cannot be made here: " << ec.message();
  // A chain from another folder, with a relative step back up.
  std::filesystem::create_symlink("../link", nativePath(joinPath(at("sub"), "chain")));
  for (const std::string& path : {at("link"), joinPath(at("sub"), "chain")}) {
    auto reached = followLinks(path);
    ASSERT_TRUE(reached.has_value()) << path << ": " << reached.error().message;
    // The result must name the final target itself, not an intermediate link, and it must be
    // usable to read and inspect that file.
    EXPECT_EQ(finalElement(*reached), "target") << *reached;
    EXPECT_EQ(readBack(*reached), "the linked bytes") << *reached;
    auto entry = entryInfo(*reached);
    ASSERT_TRUE(entry.has_value()) << *reached;
    EXPECT_TRUE(entry->isRegular) << *reached;
  }

  // A link to nothing leads to the name a write would create (POSIX); the
  // Windows system cannot say where it leads.
  std::filesystem::create_symlink(nativePath(joinPath(at("sub"), "new")), nativePath(at("dangling")));
  auto dangling = followLinks(at("dangling"));
  if (onWindows()) {
    ASSERT_FALSE(dangling.has_value());
    EXPECT_TRUE(isNotFound(dangling.error())) << dangling.error().message;
  } else {
    ASSERT_TRUE(dangling.has_value()) << dangling.error().message;
    EXPECT_EQ(*dangling, joinPath(at("sub"), "new"));
  }

  // Two links that name each other must end in an error rather than loop forever.
  std::filesystem::create_symlink("loop-b", nativePath(at("loop-a")));
  std::filesystem::create_symlink("loop-a", nativePath(at("loop-b")));
  auto loop = followLinks(at("loop-a"));
  EXPECT_FALSE(loop.has_value());
}

TEST_F(PlatformContract, RenamingReplacesOrRefusesAsPromised) {
  // renameIfPresent replaces an existing target.
  write("from", "from bytes");
  write("to", "to bytes");
  auto renamed = renameIfPresent(at("from"), at("to"));
  ASSERT_TRUE(renamed.has_value()) << renamed.error().message;
  EXPECT_TRUE(*renamed);
  EXPECT_EQ(readBack(at("to")), "from bytes");
  // The source name is gone after the move, so the listing holds only "to".
  EXPECT_EQ(names(root_), std::vector<std::string>{"to"});

  // ... and says false when there is nothing to rename, touching nothing.
  auto absent = renameIfPresent(at("from"), at("to"));
  ASSERT_TRUE(absent.has_value()) << absent.error().message;
  EXPECT_FALSE(*absent);
  EXPECT_EQ(readBack(at("to")), "from bytes");

  // renameWithoutReplacing moves to a free name and refuses a taken one.
  write("a", "a bytes");
  ASSERT_TRUE(renameWithoutReplacing(at("a"), at("b")).has_value());
  EXPECT_EQ(readBack(at("b")), "a bytes");
  write("c", "c bytes");
  auto taken = renameWithoutReplacing(at("c"), at("b"));
  ASSERT_FALSE(taken.has_value());
  // The refusal must carry the AlreadyExists kind, and both files must keep their bytes.
  EXPECT_EQ(fileErrorKind(taken.error()), FileErrorKind::AlreadyExists) << taken.error().message;
  EXPECT_EQ(readBack(at("b")), "a bytes");
  EXPECT_EQ(readBack(at("c")), "c bytes");
  // A missing source is reported as not found rather than as a taken name.
  auto missing = renameWithoutReplacing(at("missing"), at("d"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(isNotFound(missing.error())) << missing.error().message;
}

// A second removeFile on the same path fails with NotFound, while removeFileIfPresent reports
// false without error. Both refuse a folder, which must still exist afterwards.
TEST_F(PlatformContract, RemovingFiles) {
  write("file", "x");
  ASSERT_TRUE(removeFile(at("file")).has_value());
  auto gone = fileStatus(at("file"));
  ASSERT_FALSE(gone.has_value());
  EXPECT_TRUE(isNotFound(gone.error()));

  auto again = removeFile(at("file"));
  ASSERT_FALSE(again.has_value());
  expectFileError(again.error(), at("file"), FileErrorKind::NotFound);

  write("present", "x");
  auto removed = removeFileIfPresent(at("present"));
  ASSERT_TRUE(removed.has_value());
  EXPECT_TRUE(*removed);
  auto absent = removeFileIfPresent(at("present"));
  ASSERT_TRUE(absent.has_value());
  EXPECT_FALSE(*absent);

  // A folder is not removed as a file.
  ASSERT_TRUE(makeFolders(at("folder"), Access::Shared).has_value());
  EXPECT_FALSE(removeFile(at("folder")).has_value());
  EXPECT_FALSE(removeFileIfPresent(at("folder")).has_value());
  auto folder = fileStatus(at("folder"));
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->kind, FileKind::Folder);
}

// --- folders -------------------------------------------------------------------

TEST_F(PlatformContract, MakeFoldersCreatesWhatIsMissingOutermostFirst) {
  // created lists, outermost first, the folders the callback must see. For a/b/c under a fresh
  // root that is a, a/b and a/b/c. The sibling a/b/d then adds only itself, and folders that
  // already exist, the root included, add nothing.
  struct Case {
    std::string path;
    std::vector<std::string> created;
  } cases[] = {
      {joinPath(at("a"), "b/c"), {at("a"), joinPath(at("a"), "b"), joinPath(at("a"), "b/c")}},
      {joinPath(at("a"), "b/d"), {joinPath(at("a"), "b/d")}},
      {joinPath(at("a"), "b"), {}},
      {root_, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> seen;
    // The callback runs once for each folder the call creates and never for one that was already
    // there.
    auto made = makeFolders(c.path, Access::Shared, [&](const std::string& folder) -> Status {
      seen.push_back(folder);
      return {};
    });
    ASSERT_TRUE(made.has_value()) << c.path << ": " << made.error().message;
    EXPECT_EQ(seen, c.created) << c.path;
    auto status = fileStatus(c.path);
    ASSERT_TRUE(status.has_value()) << c.path;
    EXPECT_EQ(status->kind, FileKind::Folder) << c.path;
  }
  // makeFoldersFlushed makes the whole chain as well; only its first level is listed here.
  ASSERT_TRUE(makeFoldersFlushed(joinPath(at("flushed"), "x/y"), Access::OwnerOnly).has_value());
  EXPECT_EQ(names(at("flushed")), std::vector<std::string>{"x"});

  // A failing callback ends the call before the next folder is made.
  auto stopped = makeFolders(joinPath(at("stop"), "inner"), Access::Shared,
                             [](const std::string&) -> Status { return fail("no more"); });
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().message, "no more");
  // The listing must succeed, so "stop" was made before the callback ran and failed, and "inner"
  // was never made.
  EXPECT_TRUE(names(at("stop")).empty());
}

// The contract: a file (or anything else that is not a folder) in the way is
// NotAFolder, whether it stands on the way or at the path itself.
TEST_F(PlatformContract, MakeFoldersReportsAFileInTheWayAsNotAFolder) {
  std::string file = write("file", "x");
  for (const std::string& path : {file, joinPath(file, "sub"), joinPath(file, "sub/deeper")}) {
    auto made = makeFolders(path, Access::Shared);
    ASSERT_FALSE(made.has_value()) << path;
    // The error names the file itself, the first element in the way, whichever deeper path was
    // asked for.
    expectFileError(made.error(), file, FileErrorKind::NotAFolder);
  }
  EXPECT_EQ(readBack(file), "x");
}

// The names mix upper and lower case, a space, a tilde and multi-byte UTF-8, so the order exposes
// plain unsigned byte comparison. For example, "~x" (0x7e) must come before names whose first byte
// is 0xc3 or above.
TEST_F(PlatformContract, ListFolderSortsByBytesAndSaysWhatEachEntryIs) {
  const std::vector<std::string> files = {"b",  "a", "Big", "~x", "\xc3\xa4", "\xe6\x97\xa5\xe6\x9c\xac",
                                         "a b", "A.txt"};
  for (const auto& name : files) write(name, name);
  ASSERT_TRUE(makeFolders(at("dir"), Access::Shared).has_value());
  ASSERT_TRUE(makeFolders(at("\xc3\xa9t\xc3\xa9"), Access::Shared).has_value());

  auto listing = listFolder(root_);
  ASSERT_TRUE(listing.has_value());
  std::vector<std::string> listed;
  for (const auto& entry : *listing) {
    listed.push_back(entry.name);
    const bool folder = entry.name == "dir" || entry.name == "\xc3\xa9t\xc3\xa9";
    // The full path is passed as well, because entry.type may be Unknown. In that case the path
    // itself must decide whether the entry is a folder.
    EXPECT_EQ(entryIsFolder(entry, at(entry.name)), folder) << entry.name;
    const EntryType expected = folder ? EntryType::Directory : EntryType::RegularFile;
    EXPECT_TRUE(entry.type == expected || entry.type == EntryType::Unknown) << entry.name;
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"A.txt", "Big", "a", "a b", "b", "dir", "~x", "\xc3\xa4",
                                              "\xc3\xa9t\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac"}));
  // Every listed name opens the file it names.
  for (const auto& name : files) EXPECT_EQ(readBack(at(name)), name);

  EXPECT_TRUE(names(at("dir")).empty());
  auto missing = listFolder(at("missing"));
  ASSERT_FALSE(missing.has_value());
  expectFileError(missing.error(), at("missing"), FileErrorKind::NotFound);
  // Listing a regular file fails.
  EXPECT_FALSE(listFolder(at("b")).has_value());
}

// --- path information -----------------------------------------------------------

TEST_F(PlatformContract, PathInformationOfFileFolderAndMissingPath) {
  write("five", "12345");
  ASSERT_TRUE(makeFolders(at("folder"), Access::Shared).has_value());
  // This is the current time in seconds since the epoch, which each modified time below is
  // compared against.
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  struct Case {
    std::string name;
    FileKind kind;
    char typeLetter;
  } cases[] = {{"five", FileKind::Regular, '-'}, {"folder", FileKind::Folder, 'd'}};
  for (const auto& c : cases) {
    const std::string path = at(c.name);
    auto status = fileStatus(path);
    ASSERT_TRUE(status.has_value()) << c.name;
    EXPECT_EQ(status->kind, c.kind) << c.name;
    if (c.kind == FileKind::Regular) {
      EXPECT_EQ(status->size, 5u);
    }
    // Both pathInfo and entryInfo must give the same answers for a plain file and a folder.
    for (auto info : {pathInfo(path), entryInfo(path)}) {
      ASSERT_TRUE(info.has_value()) << c.name;
      EXPECT_EQ(info->isRegular, c.kind == FileKind::Regular) << c.name;
      EXPECT_EQ(info->isDirectory, c.kind == FileKind::Folder) << c.name;
      if (c.kind == FileKind::Regular) {
        EXPECT_EQ(info->size, 5);
      }
      // Type letters, then nine permission characters.
      const std::string& mode = info->modeText;
      ASSERT_GE(mode.size(), 10u) << mode;
      EXPECT_EQ(mode[0], c.typeLetter) << mode;
      // Only the last nine characters are checked, so the type part may be longer than one letter.
      // Each character must be '-' or the letter for its place in rwxrwxrwx, and the owner must be
      // able to read.
      const std::string_view permissions = std::string_view(mode).substr(mode.size() - 9);
      for (size_t i = 0; i < 9; ++i)
        EXPECT_TRUE(permissions[i] == '-' || permissions[i] == "rwxrwxrwx"[i]) << mode;
      EXPECT_EQ(permissions[0], 'r') << mode;
      // Made a moment ago (a day of slack for clocks that disagree).
      EXPECT_LT(std::abs(info->modifiedSeconds - now), 86400) << info->modifiedSeconds;
    }
  }
  const std::string missing = at("missing");
  auto status = fileStatus(missing);
  ASSERT_FALSE(status.has_value());
  // A missing path is NotFound, naming the path, from all three information calls.
  expectFileError(status.error(), missing, FileErrorKind::NotFound);
  auto info = pathInfo(missing);
  ASSERT_FALSE(info.has_value());
  expectFileError(info.error(), missing, FileErrorKind::NotFound);
  auto entry = entryInfo(missing);
  ASSERT_FALSE(entry.has_value());
  expectFileError(entry.error(), missing, FileErrorKind::NotFound);
}

// --- reading in pieces and within limits --------------------------------------

TEST_F(PlatformContract, SequentialFileReadsEverythingOnce) {
  // The 20 bytes are read through a 3-byte buffer, so six full reads and a seventh returning 2
  // bytes come before the zero that ends the loop. The pieces must join without loss or
  // repetition.
  const std::string content = "0123456789abcdefghij";
  write("file", content);
  auto file = SequentialFile::open(at("file"));
  ASSERT_TRUE(file.has_value());
  // Reading from the moved-to object checks that the move carries the open file along.
  SequentialFile moved = std::move(*file);
  std::string got;
  char piece[3];
  for (;;) {
    auto n = moved.read(piece, sizeof piece);
    ASSERT_TRUE(n.has_value());
    if (*n == 0) break;
    ASSERT_LE(*n, sizeof piece);
    got.append(piece, *n);
  }
  EXPECT_EQ(got, content);
  // Once the end is reached, further reads keep returning 0 rather than failing.
  auto again = moved.read(piece, sizeof piece);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, 0u);

  auto missing = SequentialFile::open(at("missing"));
  ASSERT_FALSE(missing.has_value());
  expectFileError(missing.error(), at("missing"), FileErrorKind::NotFound);
}

// A file whose size equals maxBytes is Read, and one byte over is TooLarge. A limit of 999
// therefore refuses the 1000-byte file, and a limit of 0 refuses any non-empty file.
TEST_F(PlatformContract, ReadsStopAtTheCallersLimit) {
  const std::string content(1000, 'x');
  write("file", content);
  ASSERT_TRUE(makeFolders(at("folder"), Access::Shared).has_value());
  struct Case {
    std::string name;
    size_t maxBytes;
    ReadOutcome outcome;
  } cases[] = {
      {"file", 1000, ReadOutcome::Read},
      {"file", 5000, ReadOutcome::Read},
      {"file", 999, ReadOutcome::TooLarge},
      {"file", 0, ReadOutcome::TooLarge},
      {"folder", 5000, ReadOutcome::NotRegularFile},
      {"missing", 5000, ReadOutcome::Failed},
  };
  FileBytes bytes;  // reused, as the search and outline tools do
  for (const auto& c : cases) {
    Error error;
    // The error is checked only when the outcome is Failed; the other outcomes are judged by their
    // return value alone.
    EXPECT_EQ(readRegularFile(at(c.name), c.maxBytes, bytes, &error), c.outcome) << c.name << " " << c.maxBytes;
    if (c.outcome == ReadOutcome::Read) {
      EXPECT_EQ(bytes.view(), content);
    } else if (c.outcome == ReadOutcome::Failed) {
      // A missing file keeps its kind, so a caller may allow it.
      expectFileError(error, at(c.name), FileErrorKind::NotFound);
    }
  }
  write("empty", "");
  // An empty file fits a zero limit. The 1000 bytes left in the reused buffer from earlier reads
  // must not show through.
  EXPECT_EQ(readRegularFile(at("empty"), 0, bytes), ReadOutcome::Read);
  EXPECT_EQ(bytes.view(), "");

  // readFilePrefix holds at most maxBytes + 1 bytes, so the caller can tell
  // a file that is too large.
  struct Prefix {
    size_t maxBytes;
    size_t size;
  } prefixes[] = {{1000, 1000}, {5000, 1000}, {999, 1000}, {10, 11}, {0, 1}};
  // A limit of 10 holds 11 bytes, one more than allowed, while 5000 stops at the file's 1000. The
  // prior "stale" text must be replaced, not appended to.
  for (const auto& p : prefixes) {
    std::string out = "stale";
    ASSERT_TRUE(readFilePrefix(at("file"), p.maxBytes, out).has_value()) << p.maxBytes;
    EXPECT_EQ(out, content.substr(0, p.size)) << p.maxBytes;
  }
  std::string out;
  auto missing = readFilePrefix(at("missing"), 10, out);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(isNotFound(missing.error()));
}

// --- paths ------------------------------------------------------------------------

TEST_F(PlatformContract, PathPiecesRoundTrip) {
  const char sep = pathSeparator();
  EXPECT_TRUE(sep == '/' || sep == '\\');
  for (std::string_view name : {"a", "file.txt", "\xc3\xa4 b"}) {
    const std::string child = childPath(root_, name);
    EXPECT_EQ(child, root_ + sep + std::string(name));
    EXPECT_EQ(joinPath(root_, std::string(name)), child);
    EXPECT_EQ(parentFolder(child), root_);
    EXPECT_EQ(finalElement(child), name);
    EXPECT_EQ(joinPath(child, ".."), root_);
    // The detour into "x" and back must be cleaned away, so joinPath has to resolve ".." rather
    // than only concatenate.
    EXPECT_EQ(joinPath(root_, std::string("x") + sep + ".." + sep + std::string(name)), child);
  }
  // Climbing from the working folder ends at a root, which is its own parent
  // and final element and takes children without a second separator.
  auto working = workingFolder();
  ASSERT_TRUE(working.has_value());
  std::string root = *working;
  // The loop stops at a path that is its own parent. The 1000-step bound ends it even if no such
  // path is reached.
  for (int i = 0; i < 1000 && parentFolder(root) != root; ++i) root = parentFolder(root);
  EXPECT_EQ(parentFolder(root), root);
  EXPECT_EQ(finalElement(root), root);
  EXPECT_EQ(parentFolder(childPath(root, "x")), root);
  EXPECT_EQ(childPath(root, "x"), root + "x");
}

// --- the system ---------------------------------------------------------------------

TEST_F(PlatformContract, EnvironmentReachesThisProcessAndItsChildren) {
  const std::string name = "HAVREL_CONTRACT_PROBE";
  // The variable is set in this process so that a child started afterwards inherits it. Each shell
  // then echoes it back through its own expansion syntax.
  setEnvironmentVariable(name, "probe value");
  EXPECT_EQ(environmentVariable(name.c_str()), "probe value");
  auto child = runProcess({shellArgv(true, commandFor("echo $" + name, "echo %" + name + "%")), "", 60s});
  ASSERT_TRUE(child.has_value()) << child.error().message;
  EXPECT_EQ(trimmed(child->stdoutText), "probe value");
  // nullopt removes the variable. Reading it afterwards gives an empty string, the same as for a
  // name that was never set.
  setEnvironmentVariable(name, std::nullopt);
  EXPECT_EQ(environmentVariable(name.c_str()), "");
}

TEST_F(PlatformContract, HomeAndWorkingFolderAreAbsolute) {
  auto home = homeFolder();
  auto working = workingFolder();
  ASSERT_TRUE(home.has_value());
  ASSERT_TRUE(working.has_value());
  for (const std::string& folder : {*home, *working}) {
    EXPECT_FALSE(folder.empty());
    // Only an absolute path resolves without a working folder.
    EXPECT_TRUE(resolvePath(folder, "", "").has_value()) << folder;
  }
  // "." resolves to the working folder and "~" to home, and a bare name resolves under the working
  // folder.
  EXPECT_EQ(resolvePath(".", *home, *working).value_or(""), *working);
  EXPECT_EQ(resolvePath("~", *home, *working).value_or(""), *home);
  EXPECT_EQ(resolvePath("x", *home, *working).value_or(""), joinPath(*working, "x"));
  auto blank = resolvePath(" \t", *home, *working);
  ASSERT_FALSE(blank.has_value());
  EXPECT_EQ(blank.error().message, "path is required");
  EXPECT_GT(currentProcessId(), 0);
  EXPECT_FALSE(defaultDataFolder(*home).empty());
}

// The local fields of a moment are that moment shifted by the offset the
// same call reports.
TEST_F(PlatformContract, LocalTimeAgreesWithItsOffset) {
  using namespace std::chrono;
  // The moments include the epoch and the last second of its first day, so a wrong offset sign or
  // a missed day rollover changes the date fields.
  for (int64_t moment : {int64_t{0}, int64_t{86399}, int64_t{951782400}, int64_t{1700000000}}) {
    const LocalTime t = localTime(moment);
    // Real UTC offsets range from minus twelve to plus fourteen hours, so anything beyond fourteen
    // hours in either direction is out of range.
    EXPECT_LE(std::abs(t.utcOffsetSeconds), 14 * 3600) << moment;
    // The chrono calendar types recompute the local fields from the shifted moment, independently
    // of the platform's own conversion.
    const sys_seconds shifted{seconds{moment + t.utcOffsetSeconds}};
    const auto day = floor<days>(shifted);
    const year_month_day date{day};
    const hh_mm_ss timeOfDay{shifted - day};
    EXPECT_EQ(t.year, static_cast<int>(date.year())) << moment;
    EXPECT_EQ(t.month, static_cast<int>(static_cast<unsigned>(date.month()))) << moment;
    EXPECT_EQ(t.day, static_cast<int>(static_cast<unsigned>(date.day()))) << moment;
    EXPECT_EQ(t.hour, timeOfDay.hours().count()) << moment;
    EXPECT_EQ(t.minute, timeOfDay.minutes().count()) << moment;
    EXPECT_EQ(t.second, timeOfDay.seconds().count()) << moment;
  }
}

TEST_F(PlatformContract, Sha256AndRandomBytes) {
  // These are the published digests of the empty string and of "abc", so the hash must be standard
  // SHA-256 byte for byte.
  EXPECT_EQ(hexLower(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hexLower(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256(std::string(1000, 'a')).size(), 32u);
  auto none = randomBytes(0);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  auto first = randomBytes(32), second = randomBytes(32);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(first->size(), 32u);
  EXPECT_EQ(second->size(), 32u);
  // Two independent 32-byte draws are equal with vanishing probability, so a match points to a
  // fixed or reused source.
  EXPECT_NE(*first, *second);
}

// --- processes ----------------------------------------------------------------------

TEST_F(PlatformContract, ProgramsThatCannotStartAreErrors) {
  // The lookup fails both for a name not on the search path and for an empty name.
  EXPECT_FALSE(findProgram("havrel-no-such-program").has_value());
  EXPECT_FALSE(findProgram("").has_value());
  struct Case {
    ProcessOptions options;
    std::string why;
  } cases[] = {
      {{{"havrel-no-such-program"}, "", 0ms}, "missing program"},
      {{{joinPath(root_, "missing-program")}, "", 0ms}, "missing program path"},
      {{{}, "", 0ms}, "no program"},
      {{shellArgv(true, "echo x"), at("missing-folder"), 0ms}, "missing working folder"},
  };
  for (const auto& c : cases) {
    auto outcome = runProcess(c.options);
    ASSERT_FALSE(outcome.has_value()) << c.why;
    // Each case fails before any output is produced, and the error text must not be empty.
    EXPECT_FALSE(outcome.error().message.empty()) << c.why;
  }
  EXPECT_FALSE(startDetached({"havrel-no-such-program"}).has_value());
}

TEST_F(PlatformContract, ExitCodeAndSeparateOutputStreams) {
  // "1>&2" sends an echo to standard error and "&&" chains steps in both shells. exit sets the
  // code the run must report.
  struct Case {
    std::string command;
    int64_t exitCode;
    std::string out, err;
  } cases[] = {
      {"echo hi&& exit 3", 3, "hi", ""},
      {"echo err 1>&2", 0, "", "err"},
      {"echo out&& echo err 1>&2&& exit 1", 1, "out", "err"},
      {"exit 0", 0, "", ""},
  };
  for (const auto& c : cases) {
    // shellArgv turns the command text into the argument list that runs it through the platform's
    // shell.
    auto outcome = runProcess({shellArgv(true, c.command), "", 60s});
    ASSERT_TRUE(outcome.has_value()) << c.command << ": " << outcome.error().message;
    EXPECT_EQ(outcome->exitCode, c.exitCode) << c.command;
    EXPECT_EQ(trimmed(outcome->stdoutText), c.out) << c.command;
    EXPECT_EQ(trimmed(outcome->stderrText), c.err) << c.command;
    EXPECT_FALSE(outcome->timedOut) << c.command;
  }
}

TEST_F(PlatformContract, WorkingFolderIsHonoured) {
  // The redirect target is a relative name, so the marker lands in root_ only if the child started
  // there.
  auto outcome = runProcess({shellArgv(true, "echo here> marker.txt"), root_, 60s});
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  EXPECT_EQ(outcome->exitCode, 0);
  auto marker = readFileIfPresent(at("marker.txt"));
  ASSERT_TRUE(marker.has_value());
  ASSERT_TRUE(marker->has_value()) << "the command did not run in " << root_;
  EXPECT_EQ(trimmed(**marker), "here");
}

// From the stop that ends running programs to its release no run starts
// one: a call that passed its own checks just before the stop changes
// nothing after it.
TEST_F(PlatformContract, NoProgramStartsWhileRunsAreHeld) {
  // The destructor lifts the hold even when an assertion returns early, so later tests can still
  // start programs.
  struct AllowAfter {
    ~AllowAfter() { allowNewProcesses(); }
  } allowAfter;
  const ProcessOptions marking{shellArgv(true, "echo ran> marker.txt"), root_, 60s};
  // Ending the running programs also sets the hold that newProcessesHeld reports.
  endRunningProcesses();
  EXPECT_TRUE(newProcessesHeld());
  auto refused = runProcess(marking);
  ASSERT_FALSE(refused.has_value());
  // The refusal carries exactly kProcessesHeldMessage. The marker check that follows proves no
  // shell ran.
  EXPECT_EQ(refused.error().message, kProcessesHeldMessage);
  auto before = readFileIfPresent(at("marker.txt"));
  ASSERT_TRUE(before.has_value());
  EXPECT_FALSE(before->has_value());
  allowNewProcesses();
  EXPECT_FALSE(newProcessesHeld());
  auto ran = runProcess(marking);
  ASSERT_TRUE(ran.has_value()) << ran.error().message;
  EXPECT_EQ(ran->exitCode, 0);
  auto after = readFileIfPresent(at("marker.txt"));
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(after->has_value());
}

// Each stream keeps its first outputLimit bytes, as written, and is still
// read to its end: three megabytes on both streams would otherwise fill the
// pipes and stop the command.
TEST_F(PlatformContract, EachStreamKeepsItsFirstBytesUpToTheLimit) {
  std::string letters(3000000, ' ');
  // Letters cycle from a to z, so a cut at the wrong offset or a reordered piece shows up in the
  // comparison.
  for (size_t i = 0; i < letters.size(); ++i) letters[i] = static_cast<char>('a' + i % 26);
  std::string accented;
  for (int i = 0; i < 100; ++i) accented += "\xc3\xa9";  // U+00E9 in UTF-8
  const std::string big = write("big.txt", letters);
  const std::string small = write("small.txt", "0123456789");
  const std::string utf8 = write("accented.txt", accented);
  auto show = [](const std::string& file) { return commandFor("cat \"" + file + "\"", "type \"" + file + "\""); };
  struct Case {
    std::string command;
    size_t limit;
    std::string out, err;
    bool outCut, errCut;
  } cases[] = {
      {show(big) + "&& " + show(big) + " 1>&2", 1000, letters.substr(0, 1000), letters.substr(0, 1000), true, true},
      {show(small), 10, "0123456789", "", false, false},
      {show(small), 9, "012345678", "", true, false},
      {show(small) + " 1>&2", 0, "", "", false, true},
      // Cut inside a character: the bytes as the program wrote them.
      {show(utf8), 51, accented.substr(0, 51), "", true, false},
  };
  // Truncated means that bytes were dropped. Exactly 10 bytes under a limit of 10 are not cut, but
  // 9 are. With a limit of 0 and all output on stderr, the empty stdout is uncut while stderr is
  // cut.
  for (const auto& c : cases) {
    ProcessOptions options{shellArgv(true, c.command), "", 60s};
    options.outputLimit = c.limit;
    auto outcome = runProcess(options);
    ASSERT_TRUE(outcome.has_value()) << c.command << ": " << outcome.error().message;
    EXPECT_FALSE(outcome->timedOut) << c.command;
    EXPECT_EQ(outcome->exitCode, 0) << c.command;
    EXPECT_EQ(outcome->stdoutText, c.out) << c.command;
    EXPECT_EQ(outcome->stderrText, c.err) << c.command;
    EXPECT_EQ(outcome->stdoutTruncated, c.outCut) << c.command;
    EXPECT_EQ(outcome->stderrTruncated, c.errCut) << c.command;
  }
}

TEST_F(PlatformContract, DeadlineEndsALongCommand) {
  // On Windows, ping waits about a second between each of its 30 echoes, giving cmd.exe a
  // long-running command.
  const std::string sleeper = commandFor("sleep 30", "ping -n 30 127.0.0.1 >NUL");
  auto outcome = runProcess({shellArgv(true, sleeper), "", 300ms});
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  // A 300 ms deadline ends the run long before the command would finish. The run still returns a
  // result with timedOut set, not an error.
  EXPECT_TRUE(outcome->timedOut);
}

TEST_F(PlatformContract, StartDetachedDoesNotWait) {
  ASSERT_TRUE(startDetached(shellArgv(true, "echo ran> \"" + at("detached.txt") + "\"")).has_value());
  // The program runs on its own; wait for what it writes.
  std::optional<std::string> seen;
  // Polls every 10 ms for up to about ten seconds until the file holds "ran". A missing or
  // still-empty file is simply read again.
  for (int i = 0; i < 1000 && !(seen && trimmed(*seen) == "ran"); ++i) {
    std::this_thread::sleep_for(10ms);
    // A read error counts as not yet written, the same as a missing file.
    seen = readFileIfPresent(at("detached.txt")).value_or(std::nullopt);
  }
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(trimmed(*seen), "ran");
}

}  // namespace
}  // namespace havrel::platform
