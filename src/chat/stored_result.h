#pragma once
// The copy of a tool result a chat session keeps for replay. Only what is
// kept is bounded; the tool's own answer is never cut.
#include <cstddef>

#include "core/json.h"

namespace havrel {

// The most a kept tool result takes as compact JSON.
inline constexpr size_t kMaxStoredResultBytes = size_t{256} * 1024;

// The result itself when its compact JSON takes at most maxBytes. Otherwise a
// copy that fits: the bytes are shared fairly among the members, so small
// ones (numbers, flags, paths) stay whole while long texts are cut to a
// prefix ending in "..." and long lists keep their leading elements; the cut
// copy carries "truncated": true at its top level so a reader can tell.
// maxBytes must leave room for that marker (at least 64 bytes).
JsonMap storedToolResult(JsonMap result, size_t maxBytes);

}  // namespace havrel
