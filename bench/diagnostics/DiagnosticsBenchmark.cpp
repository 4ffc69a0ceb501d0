// Cost of the run log per line (every character passes the locked line tee) and of UTF-8 conversion of
// path-sized and file-sized texts.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <string>

#include "diagnostics/Log.h"
#include "diagnostics/TextConversion.h"

namespace ORVELKASTOSolver {
namespace {

// Stands in for a real log consumer: it only keeps the line's data observable to the optimiser, so
// the handler adds almost no cost of its own.
void countLine(const std::string& line, int) { benchmark::DoNotOptimize(line.data()); }

void BM_LogTimestampedLine(benchmark::State& state) {
  // The process id keeps benchmark processes running at the same time out of each other's folder,
  // which is deleted at the end.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("orv-bench-log-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  setLogLineHandler(&countLine);
  openLogFile(folder, false);
  const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
  // std::endl ends the line and flushes, so each iteration pays for one complete line.
  for (auto _ : state) log(1) << text << std::endl;
  closeLogFile();
  setLogLineHandler(nullptr);
  std::filesystem::remove_all(folder);
  // Counts the message text alone, without the line end or anything the log adds.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LogTimestampedLine)->Arg(40)->Arg(400);

std::string mixedText(std::size_t bytes) {
  // Mixes UTF-8 sequences of one, two, three and four bytes; one unit is 29 bytes.
  const std::string unit = "path/\xC3\xA9t\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x98\x80/file.txt;";
  std::string text;
  while (text.size() < bytes) text += unit;
  // Whole units only, so no sequence is cut and the size may overshoot: 256 gives 9 units, 261
  // bytes.
  return text;
}

void BM_ToWide(benchmark::State& state) {
  const std::string text = mixedText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(toWide(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ToWide)->Arg(256)->Arg(64 << 10);

void BM_ToUtf8(benchmark::State& state) {
  const std::wstring text = toWide(mixedText(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(toUtf8(text));
  // Counts wide characters, not bytes, so this rate does not compare directly with BM_ToWide's.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ToUtf8)->Arg(256)->Arg(64 << 10);

}  // namespace
}  // namespace ORVELKASTOSolver

BENCHMARK_MAIN();
