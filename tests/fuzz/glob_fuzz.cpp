// The search file-name filter on arbitrary names and globs: no crash, the
// catch-all globs pass everything, and letter case never matters.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "workspace/read/search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace havrel;
  auto f = fuzz::fields(data, size, 2);
  std::string_view name = f[0], glob = f[1];
  bool matched = globMatches(name, glob);
  fuzz::check(globMatches(name, "") && globMatches(name, "*"), "empty and * pass every name");
  std::string upperName(name), upperGlob(glob);
  for (char& c : upperName) c = (c >= 'a' && c <= 'z') ? c - 32 : c;
  for (char& c : upperGlob) c = (c >= 'a' && c <= 'z') ? c - 32 : c;
  fuzz::check(globMatches(upperName, glob) == matched && globMatches(name, upperGlob) == matched,
              "ASCII letter case does not change a match");
  return 0;
}
