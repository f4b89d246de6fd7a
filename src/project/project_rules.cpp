/*
 * Questions the detection rules ask of a ManifestSet, plus the membership test that keeps the type
 * and manager lists free of repeats.
 */
#include "project/project_rules.h"

#include <algorithm>

#include "text/plain_text.h"

namespace havrel {

bool hasManifestSuffix(const ManifestSet& manifests, std::string_view suffix) {
  // Each name is lower-cased before the comparison, so the suffix must be lower-case too; the cost
  // grows with the size of the set.
  return std::ranges::any_of(manifests, [&](const std::string& name) { return asciiLower(name).ends_with(suffix); });
}

std::string detectNodePackageManager(const ManifestSet& manifests) {
  // Bun's lock files beat pnpm's, pnpm's beat yarn's; npm is the answer when none of them is
  // present.
  if (manifests.contains("bun.lockb") || manifests.contains("bun.lock")) return "bun";
  if (manifests.contains("pnpm-lock.yaml")) return "pnpm";
  if (manifests.contains("yarn.lock")) return "yarn";
  return "npm";
}

bool containsString(const std::vector<std::string>& list, std::string_view value) {
  return std::ranges::find(list, value) != list.end();
}

}  // namespace havrel
