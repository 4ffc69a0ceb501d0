// Query round trips per second over the solver pipes. One side is the same plain client in both
// benchmarks: it writes a "get-percent" query (8 bytes) and reads the 16-byte reply with plain read and
// write calls, as the solver program does. The other side is the library's serving loop (frame reader,
// listener, reply writer, with the predicates of a real run) or a plain loop that reads 8 bytes and writes
// the same 16 bytes back. Both run interleaved in several repetitions in one process; the medians and
// their ratio are printed at the end, with the CPU time per round trip of both threads (client and
// server) of each.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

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
  void closeRequestWriter() {
    ::close(request[1]);
    request[1] = -1;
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

// "get-percent", and its reply carrying 42.0.
constexpr char kQuery[8] = {5, 0, 0, 0, 0, 0, 0, 0};
constexpr char kReply[16] = {6, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x45, 0x40};

// The solver's side, the same for both servers.
void askQueries(benchmark::State& state, PipePair& pipes) {
  char reply[sizeof kReply];
  for (auto _ : state) {
    if (::write(pipes.request[1], kQuery, sizeof kQuery) != sizeof kQuery ||
        !readAll(pipes.reply[0], reply, sizeof reply) || std::memcmp(reply, kReply, sizeof reply) != 0) {
      state.SkipWithError("no reply, or a wrong one");
      break;
    }
  }
  pipes.closeRequestWriter();
  state.SetItemsProcessed(state.iterations());
}

void BM_LibraryServesQueries(benchmark::State& state) {
  PipePair pipes;
  orvtest::FixedAnswerEvents events(0, 100, 42, 0);
  // The predicates a run gives its pipe thread.
  std::atomic<bool> stop{false};
  std::atomic<bool> ended{false};
  std::atomic<bool> interrupted{false};
  const TRUVOExecutor::ServeLimits limits{[&] { return stop.load(); }, [&] { return ended.load(); },
                                          [&] { return interrupted.load(); }};
  std::thread server([&] { TRUVOExecutor::servePipe(pipes.request[0], pipes.reply[1], events, limits); });
  askQueries(state, pipes);
  server.join();
}

void BM_PlainServesQueries(benchmark::State& state) {
  PipePair pipes;
  std::thread server([&] {
    char query[sizeof kQuery];
    while (readAll(pipes.request[0], query, sizeof query)) {
      if (::write(pipes.reply[1], kReply, sizeof kReply) != sizeof kReply) break;
    }
  });
  askQueries(state, pipes);
  server.join();
}

// The machine may be shared: interleaved repetitions and their medians keep the ratio steady.
BENCHMARK(BM_LibraryServesQueries)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainServesQueries)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Console output as usual, and each benchmark's median round trips per second and CPU time per round
// trip (ns, every thread of the process) kept for the comparison.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rates;
  std::map<std::string, double> cpuTimes;

  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const auto found = run.counters.find("items_per_second");
      if (found != run.counters.end()) rates[run.run_name.function_name] = found->second.value;
      cpuTimes[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(reports);
  }
};

double figureOf(const std::map<std::string, double>& figures, const std::string& name) {
  const auto found = figures.find(name);
  return found == figures.end() ? -1.0 : found->second;
}

}  // namespace
}  // namespace ORVELKASTOSolver

int main(int argc, char** argv) {
  using namespace ORVELKASTOSolver;
  // Interleaving is the default here; a later argument may turn it off.
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double library = figureOf(reporter.rates, "BM_LibraryServesQueries");
  const double plain = figureOf(reporter.rates, "BM_PlainServesQueries");
  if (library > 0 && plain > 0) {
    std::printf(
        "Query round trips (medians): library %.0f/s (cpu %.0f ns each), plain pipe %.0f/s (cpu %.0f ns "
        "each), ratio library/plain %.2f\n",
        library, figureOf(reporter.cpuTimes, "BM_LibraryServesQueries"), plain,
        figureOf(reporter.cpuTimes, "BM_PlainServesQueries"), library / plain);
  }
  benchmark::Shutdown();
  return 0;
}
