// Throughput of the binary array files against plain write and read calls on the same bytes, timed in
// turns within each iteration so that a busy machine slows both alike: a Float64 array written with
// writeBinaryArrayFile (temporary file and rename) against the same plain calls into a new file
// renamed over the old one (the shape of a replace that a kill cannot tear: the goal), and against
// open/write/close of its bytes over the old file (printed, not the goal: a kill can tear it); and
// read back with readBinaryArrayFile (into a new vector) against open/read/close into a new buffer (a
// read into memory the process has not touched yet pays for its page faults, as the array reader's
// new vector does). The summary prints each ratio of throughputs (goals: the library's write at least
// 0.9 of the plain replace, its read at least 0.8 of the plain read, the vector's zero fill being
// accepted) and the CPU times. The default array is 128 MiB; "--large" takes 1 GiB. The files live
// in a temporary folder that is removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/PairedReporter.h"
#include "bench/support/PairedTiming.h"
#include "datamodel/persistence/BinaryArrayFile.h"

namespace TrevalonDataModel {
namespace {

using orvbench::PairedCase;
using orvbench::PairedReporter;
using orvbench::PairedTimes;
using orvbench::PairedWork;

namespace fs = std::filesystem;

size_t gBytes = size_t{128} << 20;

size_t countOf() { return gBytes / sizeof(double); }

const fs::path& scratchFolder() {
  static const fs::path folder = [] {
    fs::path path = fs::temp_directory_path() / ("orv-bench-binary-" + std::to_string(::getpid()));
    fs::create_directories(path);
    return path;
  }();
  return folder;
}

const std::vector<double>& values() {
  static const std::vector<double> array = [] {
    std::vector<double> v(countOf());
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i) * 0.5;
    return v;
  }();
  return array;
}

std::string arrayPath() { return (scratchFolder() / "array.file.trv").string(); }
std::string plainPath() { return (scratchFolder() / "plain.bin").string(); }

bool plainWrite(const std::string& path, const char* data, size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written <= 0) break;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return ::close(fd) == 0 && size == 0;
}

// The plain calls of a replace: a new file beside path, renamed over it once whole.
bool plainReplace(const std::string& path, const char* data, size_t size) {
  const std::string temporary = path + ".new";
  return plainWrite(temporary, data, size) && ::rename(temporary.c_str(), path.c_str()) == 0;
}

bool plainRead(const std::string& path, char* data, size_t size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (size > 0) {
    ssize_t got = ::read(fd, data, size);
    if (got <= 0) break;
    data += got;
    size -= static_cast<size_t>(got);
  }
  return ::close(fd) == 0 && size == 0;
}

// The benchmark's time is the library's; besides the paired counters, each side's throughput (GiB/s).
void runPaired(benchmark::State& state, const std::function<void()>& library,
               const std::vector<std::function<void()>>& plain) {
  const PairedTimes times = orvbench::runPaired(state, [&] { return PairedWork{library, plain, nullptr}; });
  const double gib = static_cast<double>(gBytes) * static_cast<double>(state.iterations()) / (1 << 30);
  state.counters["library_GiB/s"] = times.library.wall > 0 ? gib / times.library.wall : 0;
  for (size_t b = 0; b < times.baselines.size(); ++b) {
    const double wall = times.baselines[b].wall;
    state.counters["b" + std::to_string(b) + "_GiB/s"] = wall > 0 ? gib / wall : 0;
  }
}

// writeBinaryArrayFile of the array against a plain replace of its bytes and a plain write in place.
void BM_WriteBinaryArray(benchmark::State& state) {
  const std::vector<double>& array = values();
  const char* bytes = reinterpret_cast<const char*>(array.data());
  runPaired(state,
            [&] {
              if (writeBinaryArrayFile(array, arrayPath()) != 0) state.SkipWithError("write failed");
            },
            {[&] {
               if (!plainReplace(plainPath(), bytes, gBytes)) state.SkipWithError("write failed");
             },
             [&] {
               if (!plainWrite(plainPath(), bytes, gBytes)) state.SkipWithError("write failed");
             }});
}

void BM_ReadBinaryArray(benchmark::State& state) {
  if (writeBinaryArrayFile(values(), arrayPath()) != 0 ||
      !plainWrite(plainPath(), reinterpret_cast<const char*>(values().data()), gBytes)) {
    state.SkipWithError("write failed");
  }
  runPaired(state,
            [&] {
              std::vector<double> read;
              if (readBinaryArrayFile(arrayPath(), read) != 0 || read.size() != countOf())
                state.SkipWithError("read failed");
              benchmark::DoNotOptimize(read.data());
            },
            {[&] {
              std::unique_ptr<char[]> buffer(new char[gBytes]);
              if (!plainRead(plainPath(), buffer.get(), gBytes)) state.SkipWithError("read failed");
              benchmark::DoNotOptimize(buffer.get());
            }});
}

BENCHMARK(BM_WriteBinaryArray)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();
BENCHMARK(BM_ReadBinaryArray)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();

const std::vector<PairedCase> kCases = {
    {"BM_WriteBinaryArray",
     "write binary array",
     {{"plain write, renamed over", "goal >= 0.9"}, {"plain write in place", ""}},
     true},
    {"BM_ReadBinaryArray", "read binary array", {{"plain read into a new buffer", "goal >= 0.8"}}, true},
};

}  // namespace
}  // namespace TrevalonDataModel

int main(int argc, char** argv) {
  using namespace TrevalonDataModel;
  // "--large" is this program's own; the rest goes to the benchmark library.
  std::vector<char*> arguments;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--large") == 0) {
      gBytes = size_t{1} << 30;
    } else {
      arguments.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
  PairedReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%zu MiB array; the ratios are of throughputs, library / plain\n", gBytes >> 20);
  reporter.printSummary(kCases);
  benchmark::Shutdown();
  std::error_code error;
  std::filesystem::remove_all(scratchFolder(), error);
  return 0;
}
