// Cost of recording a solve's messages: outside a batch every message rewrites the whole file, so n
// messages cost O(n^2) bytes written; inside one batch they cost a single write. Each run appends 1,000
// or 10,000 messages to a fresh message file and reports the time of the whole run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <json/value.h>

#include "package/MessageFile.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;

fs::path scratchFolder() {
  const fs::path folder = fs::temp_directory_path() / ("orv-bench-messages-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  return folder;
}

Json::Value typicalRaw(int i) {
  Json::Value raw(Json::objectValue);
  raw["truvoMessageType"] = "meshingStatistics";
  raw["meshType"] = "solver";
  raw["nodes"] = 10000 + i;
  raw["elements"] = 50000 + i;
  raw["hRefinement"] = Json::Value();
  return raw;
}

void appendMessages(MessageFile& file, int count) {
  for (int i = 0; i < count; ++i) {
    file.messageStream(MessageFile::kInfo, -1, typicalRaw(i))
        << "Solver mesh: " << 10000 + i << " nodes, " << 50000 + i << " elements";
  }
}

void BM_MessageFileAppend(benchmark::State& state) {
  const fs::path folder = scratchFolder();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    MessageFile file(folder / "ORVELKASTOSolver-messages.json");
    file.muteEcho();
    appendMessages(file, count);
  }
  fs::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_MessageFileAppend)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MessageFileAppendInOneBatch(benchmark::State& state) {
  const fs::path folder = scratchFolder();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    MessageFile file(folder / "ORVELKASTOSolver-messages.json");
    file.muteEcho();
    MessageFile::BatchScope batch(file);
    appendMessages(file, count);
  }
  fs::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_MessageFileAppendInOneBatch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ORVELKASTOSolver

BENCHMARK_MAIN();
