#pragma once
// Small helpers shared by the fuzz targets: cutting one input into fields
// and stopping loudly when a property does not hold.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace havrel::fuzz {

// The input cut at every NUL byte into at least `count` fields (missing ones
// empty); the last field keeps any further NUL bytes.
inline std::vector<std::string_view> fields(const uint8_t* data, size_t size, size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> out;
  while (out.size() + 1 < count) {
    size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) break;
    out.push_back(rest.substr(0, nul));
    rest.remove_prefix(nul + 1);
  }
  out.push_back(rest);
  while (out.size() < count) out.emplace_back();
  return out;
}

// A failed property is a finding: print it and abort so the fuzzer keeps the input.
inline void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

}  // namespace havrel::fuzz
