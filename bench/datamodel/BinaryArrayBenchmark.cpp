// Throughput of the binary array files against plain write and read calls on the same bytes: a
// 1 GiB Float64 array is written with writeBinaryArrayFile (temporary file and rename) and read back
// with readBinaryArrayFile (into a new vector), and the same bytes go through open/write/close and
// open/read/close into a buffer that already exists (and into a fresh one). The files live in a temporary
// folder that is removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/persistence/BinaryArrayFile.h"

namespace TrevalonDataModel {
namespace {

namespace fs = std::filesystem;

constexpr size_t kBytes = size_t{1} << 30;
constexpr size_t kCount = kBytes / sizeof(double);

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
    std::vector<double> v(kCount);
    for (size_t i = 0; i < kCount; ++i) v[i] = static_cast<double>(i) * 0.5;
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

void BM_WriteBinaryArray(benchmark::State& state) {
  const std::vector<double>& array = values();
  for (auto _ : state) {
    if (writeBinaryArrayFile(array, arrayPath()) != 0) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_PlainWrite(benchmark::State& state) {
  const std::vector<double>& array = values();
  for (auto _ : state) {
    if (!plainWrite(plainPath(), reinterpret_cast<const char*>(array.data()), kBytes)) {
      state.SkipWithError("write failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_ReadBinaryArray(benchmark::State& state) {
  if (writeBinaryArrayFile(values(), arrayPath()) != 0) state.SkipWithError("write failed");
  for (auto _ : state) {
    std::vector<double> read;
    if (readBinaryArrayFile(arrayPath(), read) != 0 || read.size() != kCount)
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_PlainRead(benchmark::State& state) {
  if (!plainWrite(plainPath(), reinterpret_cast<const char*>(values().data()), kBytes)) {
    state.SkipWithError("write failed");
  }
  std::vector<double> buffer(kCount);
  for (auto _ : state) {
    if (!plainRead(plainPath(), reinterpret_cast<char*>(buffer.data()), kBytes))
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

// A read into memory the process has not touched yet pays for its page faults; this separates that
// cost, which the array reader's new vector always has, from the reading itself.
void BM_PlainReadFreshBuffer(benchmark::State& state) {
  if (!plainWrite(plainPath(), reinterpret_cast<const char*>(values().data()), kBytes)) {
    state.SkipWithError("write failed");
  }
  for (auto _ : state) {
    std::unique_ptr<char[]> buffer(new char[kBytes]);
    if (!plainRead(plainPath(), buffer.get(), kBytes)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(buffer.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

BENCHMARK(BM_WriteBinaryArray)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReadBinaryArray)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PlainReadFreshBuffer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace TrevalonDataModel

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code error;
  std::filesystem::remove_all(TrevalonDataModel::scratchFolder(), error);
  return 0;
}
