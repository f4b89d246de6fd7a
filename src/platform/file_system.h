#pragma once
// Whole-file tasks of the bridge: read, write, durable replace, rename,
// remove, make folders, list a folder, path information. Paths are UTF-8
// text; each implementation converts at its own edge. Errors read
// "<op> <path>: <system text>" (e.g. "open /x/y: no such file or directory")
// and carry a FileErrorKind that survives wrapping.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace havrel::platform {

// What a failure means to a caller that must tell cases apart. NotFound:
// the path or a folder on the way to it does not exist.
enum class FileErrorKind { NotFound, AlreadyExists, NotAFolder, IsAFolder, PermissionDenied, Other };

// The kind marked on the error or on any error it wraps; Other when none.
FileErrorKind fileErrorKind(const Error& error);
bool isNotFound(const Error& error);

// The error every implementation returns: "<op> <path>: <systemText>", with
// the kind's mark attached as its cause.
Error fileError(std::string_view op, std::string_view path, FileErrorKind kind, std::string_view systemText);

// Who may read what the bridge creates. Shared: the user's default for new
// files and folders. OwnerOnly: nobody but the user (secrets, journals,
// backups). Only applies when the file or folder is new.
enum class Access { Shared, OwnerOnly };

// --- reading -------------------------------------------------------------

Result<std::string> readWholeFile(const std::string& path);
// The whole content, or nullopt when the file is missing.
Result<std::optional<std::string>> readFileIfPresent(const std::string& path);

// --- writing -------------------------------------------------------------

// Creates or truncates the file in place and writes the bytes.
Status writeWholeFile(const std::string& path, std::string_view bytes, Access access);
// Opens the file for appending (creating it) and writes the bytes in one call.
Status appendToFile(const std::string& path, std::string_view bytes, Access access);
// As writeWholeFile, and the bytes are on disk when it returns.
Status writeFileFlushed(const std::string& path, std::string_view bytes, Access access);

// Replaces the file's content atomically and durably: the bytes go to a
// flushed temporary file beside it, which is renamed over the target; the
// folder is flushed afterwards (best effort). A crash leaves the old or the
// new content, never a mix. An existing target keeps its permissions (a
// private file stays private); a new one is Shared. Parent folders must exist.
// A failure leaves the target as it was and no temporary file behind; errors
// while the new copy is written name the target ("write PATH: no space left
// on device"). The path itself is replaced: a link there is not followed
// (see followLinks).
Status replaceFileDurably(const std::string& path, std::string_view bytes);

// Succeeds when this process may change the existing file in place: it is
// opened for writing and closed, nothing changed. Fails as an open would
// ("open PATH: permission denied"; Windows: a read-only file too), so that a
// write through a copy and a rename refuses what a write in place would.
Status checkWritable(const std::string& path);

// Process-wide switch for every flush above, on by default. Off only to
// measure what flushing costs.
void setFlushToDisk(bool on);
bool flushToDisk();

// Flushes a folder's entries. A file system that cannot flush folders counts
// as success.
Status flushFolder(const std::string& path);

// --- renaming and removing -----------------------------------------------

// Renames from onto to, replacing to atomically; false when from is missing.
Result<bool> renameIfPresent(const std::string& from, const std::string& to);
// Renames from to to; fails (AlreadyExists) when to exists, never replacing it.
Status renameWithoutReplacing(const std::string& from, const std::string& to);
// Removes one file (not a folder).
Status removeFile(const std::string& path);
// Removes a file; false when it was already missing.
Result<bool> removeFileIfPresent(const std::string& path);

// --- folders ---------------------------------------------------------------

// Creates the folder and all missing parents. Succeeds when it already exists.
// Anything but a folder at the path or on the way to it fails with
// NotAFolder, naming that path. created, when given, is called with each
// folder made, outermost first; its failure ends the call.
Status makeFolders(const std::string& path, Access access,
                   const std::function<Status(const std::string&)>& created = {});
// As makeFolders, flushing every folder that gained an entry.
Status makeFoldersFlushed(const std::string& path, Access access);

// What a folder entry is, as the listing itself reports it (no status call).
// Unknown: the file system did not say; ask entryInfo. Windows: junctions
// count as links, so a walk does not loop through them.
enum class EntryType { Directory, RegularFile, Symlink, Other, Unknown };

struct FolderEntry {
  std::string name;
  EntryType type;
};

// The folder's entries without "." and "..", in ascending byte order of name.
Result<std::vector<FolderEntry>> listFolder(const std::string& path);

// Whether a listed entry at path is a folder, asking the file system only
// when the listing did not say.
bool entryIsFolder(const FolderEntry& entry, const std::string& path);

// --- path information ------------------------------------------------------

enum class FileKind { Regular, Folder, Other };

struct FileStatus {
  FileKind kind = FileKind::Other;
  uint64_t size = 0;
  // How many names (hard links) the file has; 1 for a folder or where the
  // file system does not count them.
  uint64_t linkCount = 1;
};

// Kind, size and link count, following links. Cheaper than pathInfo.
Result<FileStatus> fileStatus(const std::string& path);

// The path that reading or writing path reaches: symbolic links in its final
// element are followed, one after another, to the first name that is not a
// link, which need not exist (a dangling link leads to the file a write
// would create). A path that is no link, or is missing, comes back as it is.
// Relative link texts are taken against the link's folder; the result is not
// cleaned, so ".." keeps its meaning after a linked folder. A loop fails
// ("open PATH: too many levels of symbolic links"). Windows: the final path
// the system resolves; a link whose target is missing fails (NotFound), as
// the system cannot say where it leads.
Result<std::string> followLinks(const std::string& path);

struct FileInfo {
  bool isDirectory = false;
  bool isRegular = false;
  int64_t size = 0;
  // Type letters from "dalTLDpSugct?" whose bits are set ("-" when none),
  // then nine permission characters from "rwxrwxrwx". Windows: "d" for a
  // folder, "L" for a link; "r--r--r--" when read-only, else "rw-rw-rw-"
  // ("rwxrwxrwx" for a folder).
  std::string modeText;
  // Modification time in whole seconds since the Unix epoch.
  int64_t modifiedSeconds = 0;
};

// Metadata following symbolic links.
Result<FileInfo> pathInfo(const std::string& path);
// Metadata of the entry itself (a link is reported as a link).
Result<FileInfo> entryInfo(const std::string& path);

}  // namespace havrel::platform
