// Cost of a search text that is not found in a 1 MiB source file: the exact
// scan plus the search for the nearest region reported with the error. The
// argument is the number of lines of the search text; at 100 lines the work
// budget is exceeded and no nearest region is looked for
// (nearest_reported 0), which bounds the cost of longer search texts.
#include <benchmark/benchmark.h>

#include <string>

#include "workspace/change/search_replace.h"

namespace {

using namespace havrel;

std::string sourceFile(size_t bytes) {
  std::string text;
  for (size_t i = 0; text.size() < bytes; ++i)
    text += "    value_" + std::to_string(i) + " = compute(item_" + std::to_string(i % 977) + ", limit);\n";
  return text;
}

// Lines like the file's, indented differently and with one name changed, so
// the nearest region is found but nothing matches exactly.
std::string nearMiss(size_t lines) {
  std::string text;
  for (size_t i = 0; i < lines; ++i)
    text += "\tvalue_" + std::to_string(5000 + i) + " = compute(item_" + std::to_string((5000 + i) % 977) +
            ", limits);\n";
  return text;
}

void nearestRegionIn1MiB(benchmark::State& state) {
  const std::string file = sourceFile(size_t{1} << 20);
  const std::string search = nearMiss(static_cast<size_t>(state.range(0)));
  bool reported = false;
  for (auto _ : state) {
    auto replaced = replaceSearchText(file, search, "x", ReplacementOptions{});
    if (replaced) {
      state.SkipWithError("the search text matched");
      break;
    }
    reported = replaced.error().details != nullptr;
    benchmark::DoNotOptimize(replaced);
  }
  state.counters["nearest_reported"] = reported ? 1 : 0;
}

BENCHMARK(nearestRegionIn1MiB)->ArgName("lines")->Arg(1)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
