// Project detection in a folder of many files: the cost should stay that of
// a fixed number of lookups, one listing and one manifest read.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "project/project_detect.h"

namespace {

namespace fs = std::filesystem;

fs::path makeProjectFolder(int extraFiles) {
  fs::path folder = fs::temp_directory_path() / ("havrel-bench-detect-" + std::to_string(extraFiles));
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "package.json")
      << R"({"name": "x", "scripts": {"test": "jest", "build": "tsc", "dev": "vite"}})";
  std::ofstream(folder / "yarn.lock") << "";
  std::ofstream(folder / "App.sln") << "";
  for (int i = 0; i < extraFiles; ++i) std::ofstream(folder / ("file-" + std::to_string(i) + ".txt")) << "x";
  return folder;
}

void BM_ProjectDetect(benchmark::State& state) {
  fs::path folder = makeProjectFolder(static_cast<int>(state.range(0)));
  havrel::JsonMap args{{"path", folder.string()}};
  for (auto _ : state) {
    auto result = havrel::projectDetect(args);
    if (!result) state.SkipWithError(result.error().message.c_str());
    benchmark::DoNotOptimize(result);
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_ProjectDetect)->Arg(10)->Arg(5000);

}  // namespace
