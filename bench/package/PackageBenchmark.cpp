// Package extraction and result packing against Debian's unzip and zip, and against libzip used plainly,
// on the same data. The run generates, in a temporary folder removed at exit, packages of about 200 MiB
// in three mixes: one large working model (mostly incompressible, like a binary KMF, with text
// stretches like SAT) and 2,000 study files of 5 KiB, or a smaller model and 2,000 study files of
// 43 KiB, or a small model and 40,000 study files of 5 KiB, all listed in the manifest. It times our
// extraction against `unzip -q` of the same archive in each mix, and against a plain libzip
// extraction of every entry on one thread and on as many threads as our extraction uses at most
// (each opening the archive itself); and packing of the extracted 5 KiB mix through
// `ZipFile::addFiles` against `zip -q -r -6` (our level). All sides of a comparison run in turns in
// the same iterations; CPU times count every thread and the child programs. A benchmark filter picks
// a mix ("/5/", "/43/" or "/40000/"); only the packages it needs are generated.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <json/writer.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/PairedReporter.h"
#include "bench/support/PairedTiming.h"
#include "diagnostics/Uuid.h"
#include "package/PackageExtractor.h"
#include "package/PackageManifest.h"
#include "package/ZipExtractionQueue.h"
#include "package/ZipFile.h"

namespace ORVELKASTOSolver {
namespace {

using orvbench::PairedCase;
using orvbench::PairedReporter;
using orvbench::PairedWork;

namespace fs = std::filesystem;

// One package mix, named by a key: the size of its study files in KiB for the two mixes of 2,000
// study files, the number of study files for the many-entry mix.
struct Mix {
  int key;
  int studyKiB;
  int studyFiles;
  std::size_t modelBytes;
};
constexpr Mix kMixes[] = {{5, 5, 2000, 215u << 20}, {43, 43, 2000, 150u << 20}, {40000, 5, 40000, 1u << 20}};

// The generated data of one mix, made before its first benchmark and removed when the program ends.
struct Data {
  fs::path root;
  fs::path package;
  std::uintmax_t packageBytes = 0;
  std::uintmax_t contentBytes = 0;
  fs::path extracted;  // a reference extraction, the input of the packing benchmarks; made on demand

  explicit Data(const Mix& mix) : root(fs::temp_directory_path() / ("orv-bench-package-" + generateUuid())) {
    std::printf("Generating the package with %d study files of %d KiB...\n", mix.studyFiles, mix.studyKiB);
    std::fflush(stdout);
    const fs::path source = root / "source";
    fs::create_directories(source / "model");
    std::mt19937_64 random(20240131);
    {
      std::ofstream model(source / "model" / "model.kmf", std::ios::binary);
      std::string block(1 << 16, '\0');
      for (std::size_t written = 0, n = 0; written < mix.modelBytes; written += block.size(), ++n) {
        if (n % 8 == 7) {
          // A stretch of SAT-like text: compresses well.
          block.clear();
          while (block.size() < (1u << 16)) {
            block += "coedge $" + std::to_string(random() % 100000) + " -1 $" +
                     std::to_string(random() % 100000) + " forward #\n";
          }
          block.resize(1 << 16);
        } else {
          for (std::size_t i = 0; i < block.size(); i += 8) {
            const std::uint64_t value = random();
            block.replace(i, 8, reinterpret_cast<const char*>(&value), 8);
          }
        }
        model.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
    }
    PackageManifest manifest;
    manifest.setProducer("package benchmark");
    PackageManifest::WorkingModel& model =
        manifest.addWorkingModel(generateUuid(), PackageManifest::PidScheme::global);
    model.setFolder("model");
    model.setFile("model.kmf");
    model.setName("Large model");
    const std::size_t studyBytes = static_cast<std::size_t>(mix.studyKiB) << 10;
    for (int i = 0; i < mix.studyFiles; ++i) {
      const std::string name = "study-" + std::to_string(i) + ".json";
      PackageManifest::Study& study = model.addStudy(generateUuid());
      study.setFile(name);
      study.setName("Study " + std::to_string(i));
      study.setType("StaticStress");
      std::ofstream out(source / "model" / name, std::ios::binary);
      std::string text = "{\"Study\": " + std::to_string(i) + ", \"Values\": [";
      while (text.size() < studyBytes) text += std::to_string(random() % 1000000) + ", ";
      out << text << "0]}\n";
    }
    {
      Json::Value document;
      manifest.toJson(document);
      std::ofstream(source / "manifest.json") << Json::writeString(Json::StreamWriterBuilder(), document);
    }
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
      if (entry.is_regular_file()) contentBytes += entry.file_size();
    }
    package = root / "package.orv";
    ZipFile zip;
    zip.open(package, ZipFile::Create);
    zip.addFiles(source, {{L"manifest.json", L"manifest.json"}, {L"model", L"model"}}, {});
    zip.close();
    fs::remove_all(source);
    packageBytes = fs::file_size(package);
    std::printf("Package %.1f MiB, content %.1f MiB (one model of %zu MiB, %d study files of %d KiB)\n",
                static_cast<double>(packageBytes) / (1 << 20), static_cast<double>(contentBytes) / (1 << 20),
                mix.modelBytes >> 20, mix.studyFiles, mix.studyKiB);
    std::fflush(stdout);
  }
  ~Data() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  const fs::path& extractedFolder() {
    if (extracted.empty()) {
      extracted = root / "extracted";
      PackageExtractor(extracted).extract(package, PackageExtractor::Options());
    }
    return extracted;
  }
};

Data& data(int key) {
  static std::map<int, std::unique_ptr<Data>> generated;
  std::unique_ptr<Data>& slot = generated[key];
  if (!slot) {
    for (const Mix& mix : kMixes) {
      if (mix.key == key) slot = std::make_unique<Data>(mix);
    }
  }
  return *slot;
}

void run(const std::string& command, benchmark::State& state) {
  if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Our extraction's pool holds at most this many threads.
unsigned poolThreads() { return ZipExtractionQueue::defaultThreads(); }

// Entry index's data written to its own new file below target, as a plain libzip reader does it.
bool extractEntry(zip_t* zip, zip_uint64_t index, const fs::path& path) {
  zip_file_t* entry = zip_fopen_index(zip, index, 0);
  if (entry == nullptr) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  char buffer[1 << 16];
  for (zip_int64_t got; ok && (got = zip_fread(entry, buffer, sizeof buffer)) != 0;) {
    ok = got > 0 && ::write(fd, buffer, static_cast<size_t>(got)) == got;
  }
  // Closing the entry checks its CRC.
  ok = zip_fclose(entry) == 0 && ok;
  return fd >= 0 && ::close(fd) == 0 && ok;
}

// Every entry of archive extracted below target on threads threads, each with its own opening of the
// archive, the folders made first.
bool libzipExtract(const fs::path& archive, const fs::path& target, unsigned threads) {
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
  if (zip == nullptr) return false;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  std::vector<std::string> names(static_cast<size_t>(std::max<zip_int64_t>(count, 0)));
  std::set<fs::path> folders{target};
  for (zip_int64_t i = 0; i < count; ++i) {
    names[static_cast<size_t>(i)] = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    const fs::path path = target / names[static_cast<size_t>(i)];
    folders.insert(names[static_cast<size_t>(i)].back() == '/' ? path : path.parent_path());
  }
  for (const fs::path& folder : folders) fs::create_directories(folder);
  std::atomic<size_t> next{0};
  std::atomic<bool> ok{true};
  auto work = [&](zip_t* own) {
    for (size_t i = next++; i < names.size() && ok; i = next++) {
      if (names[i].back() != '/' && !extractEntry(own, i, target / names[i])) ok = false;
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) {
    helpers.emplace_back([&] {
      int helperError = 0;
      zip_t* own = zip_open(archive.c_str(), ZIP_RDONLY, &helperError);
      if (own == nullptr) return;
      work(own);
      zip_discard(own);
    });
  }
  work(zip);
  for (std::thread& helper : helpers) helper.join();
  zip_discard(zip);
  return ok;
}

// Our extraction against unzip and plain libzip on one thread and on our pool's threads.
void BM_ExtractPackage(benchmark::State& state) {
  Data& mix = data(static_cast<int>(state.range(0)));
  const fs::path ours = mix.root / "ours";
  const fs::path unzip = mix.root / "unzip";
  const fs::path single = mix.root / "libzip-1";
  const fs::path pooled = mix.root / "libzip-n";
  auto libzip = [&state, &mix](const fs::path& target, unsigned threads) {
    if (!libzipExtract(mix.package, target, threads)) state.SkipWithError("libzip extraction failed");
  };
  orvbench::runPaired(state, [&] {
    for (const fs::path& target : {ours, unzip, single, pooled}) fs::remove_all(target);
    return PairedWork{[&] { PackageExtractor(ours).extract(mix.package, PackageExtractor::Options()); },
                      {[&] { run("unzip -q " + quoted(mix.package) + " -d " + quoted(unzip), state); },
                       [&] { libzip(single, 1); }, [&] { libzip(pooled, poolThreads()); }},
                      nullptr};
  });
  for (const fs::path& target : {ours, unzip, single, pooled}) fs::remove_all(target);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mix.contentBytes));
  state.counters["pool_threads"] = poolThreads();
}

void BM_PackFolder(benchmark::State& state) {
  Data& mix = data(static_cast<int>(state.range(0)));
  const fs::path& source = mix.extractedFolder();
  const fs::path ours = mix.root / "ours.zip";
  const fs::path zipped = mix.root / "zip.zip";
  orvbench::runPaired(state, [&] {
    fs::remove(ours);
    fs::remove(zipped);
    return PairedWork{
        [&] {
          ZipFile zip;
          zip.open(ours, ZipFile::Create);
          zip.addFiles(source, {{L"manifest.json", L"manifest.json"}, {L"model", L"model"}}, {});
          zip.close();
        },
        {[&] {
          run("cd " + quoted(source) + " && zip -q -r -6 " + quoted(zipped) + " manifest.json model", state);
        }},
        nullptr};
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mix.contentBytes));
  state.counters["archive_MiB"] = static_cast<double>(fs::file_size(ours)) / (1 << 20);
  state.counters["zip_archive_MiB"] = static_cast<double>(fs::file_size(zipped)) / (1 << 20);
  fs::remove(ours);
  fs::remove(zipped);
}

BENCHMARK(BM_ExtractPackage)
    ->Arg(5)
    ->Arg(43)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_PackFolder)->Arg(5)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace
}  // namespace ORVELKASTOSolver

int main(int argc, char** argv) {
  using namespace ORVELKASTOSolver;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PairedReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // n is the mix: 5 and 43 KiB study files (2,000 of them), or 40,000 study files of 5 KiB.
  reporter.printSummary({{"BM_ExtractPackage",
                          "extract package",
                          {{"unzip -q", "goal for n=40000: <= 0.35"},
                           {"libzip, 1 thread", "goal for n=40000: <= 0.6, cpu ratio <= 1.5"},
                           {"libzip, our pool's threads", ""}}},
                         {"BM_PackFolder", "pack the 5 KiB mix", {{"zip -q -r -6", ""}}}});
  benchmark::Shutdown();
  return 0;
}
