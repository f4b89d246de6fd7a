#pragma once
// The "scripts" of a Node package manifest.
#include <map>
#include <string>

namespace havrel {

inline constexpr size_t kMaxPackageManifestBytes = 1048576;

// The "scripts" object of the package.json at path, its member name matched
// without regard to letter case (an exact "scripts" wins; among other
// spellings the last one in the file). Empty on any failure: unreadable, over
// 1 MiB, not JSON, a top level that is not an object, a "scripts" that is not
// an object of strings, or no "scripts" at all.
std::map<std::string, std::string> readPackageScripts(const std::string& path);

}  // namespace havrel
