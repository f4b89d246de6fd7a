// Patch hunks on arbitrary text and any JSON hunk list: no crash, a report
// entry per applied hunk, and hunks that replace text by itself change nothing.
#include <cstdint>
#include <string>

#include "core/json.h"
#include "fuzz/fuzz_input.h"
#include "workspace/change/patch_hunks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace havrel;
  auto f = fuzz::fields(data, size, 2);
  auto hunks = parseJson(f[1]);
  if (!hunks) return 0;
  auto outcome = applyPatchHunks(f[0], *hunks);
  if (!outcome) return 0;
  // Callers refuse a missing or non-list value first; here it changes nothing.
  if (!hunks->isArray()) {
    fuzz::check(outcome->content == f[0] && outcome->applied.empty(), "no list, no change");
    return 0;
  }
  fuzz::check(outcome->applied.size() == hunks->asArray().size(), "one report entry per hunk on success");
  bool identity = true;
  for (const Json& h : hunks->asArray()) {
    const Json* s = h.find("search");
    const Json* r = h.find("replace");
    if (!s || !r || !(*s == *r)) identity = false;
  }
  if (identity) fuzz::check(outcome->content == f[0], "self-replacement keeps the text");
  return 0;
}
