#pragma once
// Metadata of files and folders, and sorted folder listings. Errors read
// "<op> <path>: <system text>", e.g. "open /x/y: no such file or directory".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace havrel::platform {

// What a folder entry is, as the listing itself reports it (no status call).
// Unknown: the file system did not say; ask entryInfo.
enum class EntryType { Directory, RegularFile, Symlink, Other, Unknown };

struct FolderEntry {
  std::string name;
  EntryType type;
};

// The folder's entries without "." and "..", in ascending byte order of name.
Result<std::vector<FolderEntry>> listFolder(const std::string& path);

struct FileInfo {
  bool isDirectory = false;
  bool isRegular = false;
  int64_t size = 0;
  // Type letters from "dalTLDpSugct?" whose bits are set ("-" when none),
  // then nine permission characters from "rwxrwxrwx".
  std::string modeText;
  // Modification time, RFC 3339 local time with seconds ("Z" for UTC).
  std::string modifiedText;
};

// Metadata following symbolic links.
Result<FileInfo> pathInfo(const std::string& path);
// Metadata of the entry itself (a link is reported as a link).
Result<FileInfo> entryInfo(const std::string& path);

// folder + separator + name; folder is a cleaned absolute path.
std::string childPath(std::string_view folder, std::string_view name);

// Whether a listed entry at path is a folder, asking the file system only
// when the listing did not say.
bool entryIsFolder(const FolderEntry& entry, const std::string& path);
// The final element of a cleaned path ("/" for the root).
std::string_view finalElement(std::string_view path);
// The folder holding a cleaned path ("/" for the root and its children).
std::string parentFolder(std::string_view path);
// The platform's path separator.
char pathSeparator();

}  // namespace havrel::platform
