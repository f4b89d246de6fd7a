// buildLineDiff on a 100,000-line text with one line changed in the middle,
// and the whole preview of a 10 MiB file through fs.diff.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "core/tokens.h"
#include "workspace/read/diff_preview.h"
#include "workspace/read/line_diff.h"

namespace {

std::string numberedLines(int count, int changedLine) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += i == changedLine ? "this line was changed" : "line " + std::to_string(i) + " of the sample text";
    text += '\n';
  }
  return text;
}

void BM_LineDiffMiddleChange(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const std::string current = numberedLines(lines, -1);
  const std::string next = numberedLines(lines, lines / 2);
  for (auto _ : state) {
    std::string diff = havrel::buildLineDiff("/bench/file.txt", current, next, 3);
    benchmark::DoNotOptimize(diff);
  }
  // Each iteration reads both texts, so both sizes count toward the throughput.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(current.size() + next.size()));
}
BENCHMARK(BM_LineDiffMiddleChange)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DiffToolTenMiB(benchmark::State& state) {
  auto folder = std::filesystem::temp_directory_path() / ("havrel-bench-" + havrel::randomId(12));
  std::filesystem::create_directories(folder);
  std::string path = (folder / "big.txt").string();
  std::string text;
  // Rows are added until the text reaches 10u << 20 = 10,485,760 bytes. The last row may take it a
  // little past that.
  for (int i = 0; text.size() < (10u << 20); ++i) text += "row " + std::to_string(i) + " of a large file to preview\n";
  std::ofstream(path, std::ios::binary) << text;
  havrel::JsonMap args{
      {"path", havrel::Json(path)}, {"search", havrel::Json("row 200000 ")}, {"replace", havrel::Json("ROW ")}};
  for (auto _ : state) {
    auto result = havrel::fsDiff(args);
    // A failing call marks the run as skipped with the tool's message instead of timing errors.
    if (!result) state.SkipWithError(result.error().message.c_str());
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  // The folder is removed only after the loop, so every iteration previews the same file.
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DiffToolTenMiB)->Unit(benchmark::kMillisecond);

}  // namespace
