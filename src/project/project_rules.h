#pragma once
// Small pieces of project detection: the set of manifest names found in a
// folder and the questions the detection rules ask of it.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace havrel {

// Fixed manifest names as written in the lookup table, plus the lower-case
// names of solution and C# project files found in the folder listing.
using ManifestSet = std::set<std::string, std::less<>>;

// True when any name in the set, lower-cased, ends with the (lower-case) suffix.
bool hasManifestSuffix(const ManifestSet& manifests, std::string_view suffix);

// "bun", "pnpm", "yarn" or "npm", judged by the lock files present.
std::string detectNodePackageManager(const ManifestSet& manifests);

// Exact comparison; keeps the type and package-manager lists free of repeats.
bool containsString(const std::vector<std::string>& list, std::string_view value);

}  // namespace havrel
