// Query round trips per second over the solver pipes: a "get-percent" query written and its reply read
// back through the library's frame writer, reader and serving loop, against a plain ping-pong over two
// pipes with the same frame sizes (8 bytes out, 16 bytes back). Both run in the same process, and the
// ratio is printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "Solver/PipeProtocol.h"
#include "Solver/TRUVOExecutor.h"
#include "tests/Solver/FixedAnswerEvents.h"

namespace ORVELKASTOSolver {
namespace {

struct PipePair {
  PipePair() {
    if (::pipe2(request, O_CLOEXEC) != 0 || ::pipe2(reply, O_CLOEXEC) != 0) std::abort();
  }
  ~PipePair() {
    for (int fd : {request[0], request[1], reply[0], reply[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  int request[2];
  int reply[2];
};

bool readAll(int fd, char* buffer, std::size_t n) {
  while (n > 0) {
    const ssize_t got = ::read(fd, buffer, n);
    if (got <= 0) return false;
    buffer += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

void BM_LibraryQueryRoundTrip(benchmark::State& state) {
  PipePair pipes;
  orvtest::FixedAnswerEvents events(0, 100, 42, 0);
  std::thread server([&] { TRUVOExecutor::servePipe(pipes.request[0], pipes.reply[1], events, {}); });
  const TRUVOGetPercentMsg query;
  for (auto _ : state) {
    writeMessage(query, pipes.request[1]);
    std::unique_ptr<TRUVOMsg> reply;
    if (readMessage(pipes.reply[0], reply, {}) != 0) {
      state.SkipWithError("no reply");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
  ::close(pipes.request[1]);
  pipes.request[1] = -1;
  server.join();
  state.SetItemsProcessed(state.iterations());
}

void BM_PlainPipeRoundTrip(benchmark::State& state) {
  PipePair pipes;
  std::thread server([&] {
    char query[8];
    char reply[16] = {6, 0, 0, 0, 8};
    while (readAll(pipes.request[0], query, sizeof query)) {
      if (::write(pipes.reply[1], reply, sizeof reply) != sizeof reply) break;
    }
  });
  const char query[8] = {5};
  char reply[16];
  for (auto _ : state) {
    if (::write(pipes.request[1], query, sizeof query) != sizeof query ||
        !readAll(pipes.reply[0], reply, sizeof reply)) {
      state.SkipWithError("no reply");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
  ::close(pipes.request[1]);
  pipes.request[1] = -1;
  server.join();
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_LibraryQueryRoundTrip)->UseRealTime();
BENCHMARK(BM_PlainPipeRoundTrip)->UseRealTime();

// Console output as usual, and each benchmark's round trips per second kept for the comparison.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rates;

  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto found = run.counters.find("items_per_second");
      if (found != run.counters.end()) rates[run.benchmark_name()] = found->second.value;
    }
    ConsoleReporter::ReportRuns(reports);
  }
};

double rateOf(const RecordingReporter& reporter, const std::string& name) {
  for (const auto& [key, rate] : reporter.rates) {
    if (key == name || key.compare(0, name.size() + 1, name + "/") == 0) return rate;
  }
  return -1.0;
}

}  // namespace
}  // namespace ORVELKASTOSolver

int main(int argc, char** argv) {
  using namespace ORVELKASTOSolver;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double library = rateOf(reporter, "BM_LibraryQueryRoundTrip");
  const double plain = rateOf(reporter, "BM_PlainPipeRoundTrip");
  if (library > 0 && plain > 0) {
    std::printf("Query round trips: library %.0f/s, plain pipe %.0f/s, ratio library/plain %.2f\n", library,
                plain, library / plain);
  }
  benchmark::Shutdown();
  return 0;
}
