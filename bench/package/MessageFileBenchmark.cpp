// Cost of recording a solve's messages outside a batch, where the file must be current on disk after
// every message, against a plain baseline of the same I/O: the same bytes appended to a file with one
// write per message. Each run records 1,000, 10,000 or 100,000 messages in a fresh message file; the
// cost per message should not grow with the messages already recorded, so the times grow tenfold with
// the count. Inside one batch the same messages cost a single write. The program prints, per count, the
// library's time, the baseline's and their ratio, and the same for a disk on which every write fails.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <json/value.h>
#include <json/writer.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/RecordingReporter.h"
#include "package/MessageFile.h"

namespace ORVELKASTOSolver {
namespace {

using orvbench::RecordingReporter;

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

std::string typicalText(int i) {
  return "Solver mesh: " + std::to_string(10000 + i) + " nodes, " + std::to_string(50000 + i) + " elements";
}

void appendMessages(MessageFile& file, int count) {
  for (int i = 0; i < count; ++i) file.messageStream(MessageFile::kInfo, -1, typicalRaw(i)) << typicalText(i);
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
BENCHMARK(BM_MessageFileAppend)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The baseline: the bytes the message file ends with, written as it must write them (the document's
// start with the first message, then each further message as soon as it is recorded), but as plain
// appends to an open file.
void BM_PlainAppend(benchmark::State& state) {
  const fs::path folder = scratchFolder();
  const int count = static_cast<int>(state.range(0));
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  std::vector<std::string> pieces;
  pieces.reserve(static_cast<std::size_t>(count) + 1);
  for (int i = 0; i < count; ++i) {
    Json::Value message(Json::objectValue);
    message["type"] = "info";
    message["code"] = -1;
    message["text"] = typicalText(i);
    message["raw"] = typicalRaw(i);
    pieces.push_back((i == 0 ? R"({"messages":[)" : ",") + Json::writeString(builder, message));
  }
  pieces.push_back(R"(],"name":"Quarvine ORVELKASTOSolver message file","version":1})");
  const fs::path path = folder / "plain.json";
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    for (const std::string& piece : pieces) {
      if (::write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) {
        state.SkipWithError("write failed");
      }
    }
    ::close(fd);
  }
  fs::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PlainAppend)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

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

// A full disk, made by a file-size limit once the first message is on disk: every later write fails.
// The retries back off, so the cost stays that of keeping the messages, not of rewriting them all
// with each one.
void BM_MessageFileAppendOnAFullDisk(benchmark::State& state) {
  const fs::path folder = scratchFolder();
  const int count = static_cast<int>(state.range(0));
  void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved {};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  for (auto _ : state) {
    MessageFile file(folder / "ORVELKASTOSolver-messages.json");
    file.muteEcho();
    appendMessages(file, 1);
    struct rlimit full = saved;
    full.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &full);
    appendMessages(file, count);
    ::setrlimit(RLIMIT_FSIZE, &saved);
  }
  std::signal(SIGXFSZ, savedHandler);
  fs::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_MessageFileAppendOnAFullDisk)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace ORVELKASTOSolver

int main(int argc, char** argv) {
  using namespace ORVELKASTOSolver;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const int count : {1000, 10000, 100000}) {
    const double ours = reporter.time("BM_MessageFileAppend/" + std::to_string(count));
    const double plain = reporter.time("BM_PlainAppend/" + std::to_string(count));
    if (ours <= 0 || plain <= 0) continue;
    std::printf("%d messages outside a batch: message file %.1f ms, plain appends %.1f ms, ratio %.2f\n",
                count, ours, plain, ours / plain);
    const double full = reporter.time("BM_MessageFileAppendOnAFullDisk/" + std::to_string(count));
    if (full <= 0) continue;
    std::printf("%d messages on a full disk: message file %.1f ms, plain appends %.1f ms, ratio %.2f\n",
                count, full, plain, full / plain);
  }
  benchmark::Shutdown();
  return 0;
}
