#pragma once
// What a standing grant covers, as pure rules: the path arguments of a call,
// whether a folder holds a path, and whether a shell command is the approved
// one with only plain words added. Pure text, the same on every platform.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace havrel {

// The path rules a comparison follows: POSIX names are compared byte for
// byte; Windows names ignore ASCII letter case and take '/' as '\\'.
enum class PathStyle { Posix, Windows };

// The style of the platform the bridge runs on.
PathStyle hostPathStyle();

// The names of the path arguments of every tool, in one place: "path",
// "targetPath", "source", "destination", and "path" of each item of "files".
// A folder grant covers a call only when each of them that the call sends
// lies inside the folder.
inline constexpr std::string_view kPathArgumentNames[] = {"path", "targetPath", "source", "destination"};
inline constexpr std::string_view kPathListName = "files";

// The path texts the call sends, as sent. nullopt when a path argument is not
// text (or an item of "files" has no text "path"): such a call is covered by
// no folder. An empty list: the call names no path.
std::optional<std::vector<std::string>> pathArguments(const JsonMap& args);

// Whether path lies in folder or is folder itself. Both are absolute and
// cleaned; "/a/b" holds "/a/b/c" but not "/a/bc".
bool folderHolds(std::string_view folder, std::string_view path, PathStyle style);

// The characters that join, chain, redirect or substitute commands in the
// shells the shell tool runs (sh, cmd, PowerShell), line breaks included.
inline constexpr std::string_view kShellControlCharacters = ";&|`$()<>^%\r\n";

// Whether command is prefix alone or prefix followed by a blank and more
// words, with no shell control character anywhere in it.
bool commandCovered(std::string_view prefix, std::string_view command);

}  // namespace havrel
