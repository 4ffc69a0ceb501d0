// Cost of recording a solve's messages outside a batch, where the file must be current on disk after
// every message, against plain baselines, all timed in turns in the same iterations: the same work done
// by hand (each message built and serialised as the message file does it, the checks the file makes
// before each write in place, an fstat and an lstat, and one positioned write of the message and the
// document's end; the first message written to a temporary renamed into place), and the earlier
// baseline: the same bytes, serialised before the clock starts, appended with one write per message.
// Each run records 1,000, 10,000 or 100,000 messages in a fresh message file; the cost per message
// should not grow with the messages already recorded, so the times grow tenfold with the count. Inside
// one batch the same messages cost a single write. The program prints, per count, the library's time,
// the baselines' and their ratios, and the library's time on a disk on which every
// write fails beside the plain appends.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <json/value.h>
#include <json/writer.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/PairedReporter.h"
#include "bench/support/PairedTiming.h"
#include "package/MessageFile.h"

namespace ORVELKASTOSolver {
namespace {

using orvbench::PairedCase;
using orvbench::PairedReporter;
using orvbench::PairedWork;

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

Json::Value messageOf(int i) {
  Json::Value message(Json::objectValue);
  message["type"] = "info";
  message["code"] = -1;
  message["text"] = typicalText(i);
  message["raw"] = typicalRaw(i);
  return message;
}

const char kHead[] = R"({"messages":[)";
const char kTail[] = R"(],"name":"Quarvine ORVELKASTOSolver message file","version":1})";

bool writeAllAt(int fd, const std::string& bytes, off_t offset) {
  return ::pwrite(fd, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size());
}

// What the message file does for each message, by hand: the message built and serialised, the file
// made through a temporary renamed into place for the first one, and for each later one the checks
// that the file is still the one written (fstat, lstat) and one write over the old end.
bool sameWorkAppends(const fs::path& path, int count) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  const std::string tail = kTail;
  int fd = -1;
  off_t size = 0;
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    const std::string serialized = Json::writeString(builder, messageOf(i));
    if (fd < 0) {
      const fs::path temporary = path.string() + ".new";
      fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      const std::string whole = kHead + serialized + tail;
      ok = fd >= 0 && writeAllAt(fd, whole, 0) && ::rename(temporary.c_str(), path.c_str()) == 0;
      size = static_cast<off_t>(whole.size());
      continue;
    }
    struct stat held {};
    struct stat named {};
    ok = ok && ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
         held.st_size == size;
    const std::string bytes = "," + serialized + tail;
    ok = ok && writeAllAt(fd, bytes, size - static_cast<off_t>(tail.size()));
    size += static_cast<off_t>(bytes.size() - tail.size());
  }
  if (fd >= 0) ::close(fd);
  return ok;
}

// The earlier baseline: the bytes the message file ends with, serialised before the clock starts, and
// written as the file must be (the document's start with the first message, then each further message
// as soon as it is recorded), but as plain appends to an open file.
std::vector<std::string> serializedPieces(int count) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  std::vector<std::string> pieces;
  pieces.reserve(static_cast<std::size_t>(count) + 1);
  for (int i = 0; i < count; ++i) {
    pieces.push_back((i == 0 ? kHead : ",") + Json::writeString(builder, messageOf(i)));
  }
  pieces.push_back(kTail);
  return pieces;
}

bool plainAppends(const fs::path& path, const std::vector<std::string>& pieces) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  for (const std::string& piece : pieces) {
    ok = ok && ::write(fd, piece.data(), piece.size()) == static_cast<ssize_t>(piece.size());
  }
  if (fd >= 0) ::close(fd);
  return ok;
}

void BM_MessageFileAppend(benchmark::State& state) {
  const fs::path folder = scratchFolder();
  const int count = static_cast<int>(state.range(0));
  const std::vector<std::string> pieces = serializedPieces(count);
  const fs::path library = folder / "ORVELKASTOSolver-messages.json";
  const fs::path same = folder / "same.json";
  const fs::path plain = folder / "plain.json";
  orvbench::runPaired(state, [&] {
    return PairedWork{[&] {
                        MessageFile file(library);
                        file.muteEcho();
                        appendMessages(file, count);
                      },
                      {[&] {
                         if (!sameWorkAppends(same, count)) state.SkipWithError("write failed");
                       },
                       [&] {
                         if (!plainAppends(plain, pieces)) state.SkipWithError("write failed");
                       }},
                      [&] {
                        std::error_code ignored;
                        for (const fs::path& path : {library, same, plain}) fs::remove(path, ignored);
                      }};
  });
  fs::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_MessageFileAppend)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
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
  PairedReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printSummary({{"BM_MessageFileAppend",
                          "messages outside a batch",
                          {{"by hand: serialised, checked, written in place", "like with like"},
                           {"plain appends, serialised before the clock starts", ""}}}});
  for (const int count : {1000, 10000, 100000}) {
    const std::string args = std::to_string(count);
    const orvbench::PairedReporter::Figures* full = reporter.find("BM_MessageFileAppendOnAFullDisk", args);
    const orvbench::PairedReporter::Figures* paired = reporter.find("BM_MessageFileAppend", args);
    if (full == nullptr || paired == nullptr || paired->baselineWall.size() < 2) continue;
    const double plain = paired->baselineWall[1];
    if (plain <= 0) continue;
    std::printf("%d messages on a full disk: message file %.1f ms, plain appends %.1f ms, ratio %.2f\n",
                count, full->wall, plain, full->wall / plain);
  }
  benchmark::Shutdown();
  return 0;
}
