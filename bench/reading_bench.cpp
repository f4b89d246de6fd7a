// The reading tools over a real tree, called in-process. The tree is
// HAVREL_BENCH_TREE (default /usr/include), the uncapped outline folder
// HAVREL_BENCH_SMALL (default /usr/include/boost/asio/ip). HAVREL_BENCH_WORKERS
// sets the walk's worker threads (1: the sequential walk; unset: the
// default). bench/compare_reading.sh runs these beside the well-known
// command-line tools on the same files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/json.h"
#include "tools/tool_log.h"

#include "workspace/read/outline.h"
#include "workspace/read/search.h"
#include "workspace/read/walk_threads.h"

namespace havrel {
namespace {

std::string setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

const std::string kTree = setting("HAVREL_BENCH_TREE", "/usr/include");
const std::string kSmall = setting("HAVREL_BENCH_SMALL", "/usr/include/boost/asio/ip");
constexpr const char* kNoMatch = "zqxjv_nomatch_kw";

const bool kWorkersSet = [] {
  setWalkThreads({std::atoi(setting("HAVREL_BENCH_WORKERS", "0").c_str()), 0});
  return true;
}();

void runTool(benchmark::State& state, ToolResult (*tool)(const JsonMap&), const JsonMap& args, const char* countKey) {
  int64_t found = 0;
  for (auto _ : state) {
    ToolResult result = tool(args);
    if (!result) {
      state.SkipWithError(result.error().message.c_str());
      return;
    }
    found = result->at(countKey).asInt();
    benchmark::DoNotOptimize(result);
  }
  state.counters["found"] = static_cast<double>(found);
}

void BM_ContentSearchNoMatch(benchmark::State& state) {
  runTool(state, fsSearch, {{"path", kTree}, {"query", kNoMatch}, {"mode", "content"}}, "total");
}
BENCHMARK(BM_ContentSearchNoMatch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContentSearchCaseSensitiveNoMatch(benchmark::State& state) {
  runTool(state, fsSearch, {{"path", kTree}, {"query", kNoMatch}, {"mode", "content"}, {"caseSensitive", true}},
          "total");
}
BENCHMARK(BM_ContentSearchCaseSensitiveNoMatch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContentSearchRegexNoMatch(benchmark::State& state) {
  runTool(state, fsSearch, {{"path", kTree}, {"query", "zqxjv_[0-9]+_kw"}, {"mode", "content"}, {"regex", true}},
          "total");
}
BENCHMARK(BM_ContentSearchRegexNoMatch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NameSearchNoMatch(benchmark::State& state) {
  runTool(state, fsSearch, {{"path", kTree}, {"query", kNoMatch}}, "total");
}
BENCHMARK(BM_NameSearchNoMatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// A word in most files: the walk ends after a few files at the default cap.
void BM_ContentSearchCommonWord(benchmark::State& state) {
  runTool(state, fsSearch, {{"path", kTree}, {"query", "the"}, {"mode", "content"}}, "total");
}
BENCHMARK(BM_ContentSearchCommonWord)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_OutlineTreeCapped(benchmark::State& state) {
  runTool(state, fsOutline, {{"path", kTree}, {"maxFiles", 200}, {"maxSymbols", 1000}}, "totalSymbols");
}
BENCHMARK(BM_OutlineTreeCapped)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OutlineSmallFolder(benchmark::State& state) {
  runTool(state, fsOutline, {{"path", kSmall}, {"maxFiles", 200}, {"maxSymbols", 1000}}, "totalSymbols");
}
BENCHMARK(BM_OutlineSmallFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the route adds to a capped outline of the tree: the answer encoded
// as it is sent, and the tool log's line for the call.
const JsonMap& cappedOutline() {
  static const JsonMap result = [] {
    ToolResult found = fsOutline({{"path", kTree}, {"maxFiles", 200}, {"maxSymbols", 1000}});
    return found ? *found : JsonMap{};
  }();
  return result;
}

void BM_OutlineAnswerEncoded(benchmark::State& state) {
  const Json answer(JsonMap{{"tool", "fs.outline"}, {"result", cappedOutline()}});
  size_t bytes = 0;
  for (auto _ : state) {
    std::string body = encodeJsonIndented(answer);
    bytes = body.size();
    benchmark::DoNotOptimize(body);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OutlineAnswerEncoded)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OutlineLogLine(benchmark::State& state) {
  const JsonMap& result = cappedOutline();
  std::string log = (std::filesystem::temp_directory_path() / "havrel-bench-tool-log.jsonl").string();
  for (auto _ : state) {
    appendLogEntry(log, JsonMap{{"tool", "fs.outline"}, {"result", shortenedResult(result)}}, "secret");
  }
  std::remove(log.c_str());
}
BENCHMARK(BM_OutlineLogLine)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace havrel
