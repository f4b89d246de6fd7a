// Latency of one fs.write_many of 12 files of 4 KiB each (overwriting the
// same files every time), with flushing to disk on and off. Reports the
// median and 99th percentile of the calls as counters (microseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "core/tokens.h"
#include "platform/file_system.h"
#include "workspace/change/file_transactions.h"
#include "workspace/change/multi_file_tools.h"

namespace {

using namespace havrel;

void writeMany12x4KiB(benchmark::State& state) {
  bool flush = state.range(0) != 0;
  std::filesystem::path root = std::filesystem::temp_directory_path() / ("havrel-bench-" + randomId(10));
  std::filesystem::create_directories(root / "work");
  FileTransactions store((root / "data").string());
  // The flush setting is process-wide, so it is set once before timing starts.
  platform::setFlushToDisk(flush);

  std::vector<double> micros;
  long round = 0;
  for (auto _ : state) {
    JsonArray files;
    for (int f = 0; f < 12; ++f) {
      // The letter shifts with both the round and the file index: round 0 file 0 writes 'a' and
      // round 1 file 0 writes 'b'. Each call therefore writes content that differs from what is on
      // disk.
      std::string content(4096, static_cast<char>('a' + (round + f) % 26));
      files.push_back(JsonMap{{"path", (root / "work" / ("f" + std::to_string(f) + ".txt")).string()},
                              {"content", std::move(content)}});
    }
    JsonMap args{{"files", std::move(files)}};
    // Only the fsWriteMany call is timed, not the building of its arguments.
    auto start = std::chrono::steady_clock::now();
    auto result = fsWriteMany(store, args);
    // The time is recorded before the error check, so a failed call's time is also among the
    // samples.
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!result) {
      state.SkipWithError(result.error().text().c_str());
      break;
    }
    ++round;
  }
  // Flushing is put back on so that later benchmarks in the process run with it on.
  platform::setFlushToDisk(true);
  std::filesystem::remove_all(root);

  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  // Index size / 2 gives the upper middle for even counts: 10 samples give index 5.
  state.counters["median_us"] = micros[micros.size() / 2];
  // The index is clamped to the last sample. For example, 50 samples give 49 and 200 samples give
  // 198.
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

BENCHMARK(writeMany12x4KiB)->ArgName("flush")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
