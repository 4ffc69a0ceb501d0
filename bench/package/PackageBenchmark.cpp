// Package extraction and result packing against Debian's unzip and zip on the same data. The run
// generates, in a temporary folder removed at exit, packages of about 200 MiB in two mixes: one large
// working model (mostly incompressible, like a binary KMF, with text stretches like SAT) and 2,000 study
// files of 5 KiB, or a smaller model and 2,000 study files of 43 KiB, all listed in the manifest. It
// times our extraction against `unzip -q` of the same archive in each mix, and packing of the extracted
// 5 KiB mix through `ZipFile::addFiles` against `zip -q -r -6` (our level), then prints both and their
// ratios. A benchmark filter picks a mix ("/5/" or "/43/"); only the packages it needs are generated.
#include <benchmark/benchmark.h>
#include <json/writer.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "bench/support/RecordingReporter.h"
#include "diagnostics/Uuid.h"
#include "package/PackageExtractor.h"
#include "package/PackageManifest.h"
#include "package/ZipFile.h"

namespace ORVELKASTOSolver {
namespace {

using orvbench::RecordingReporter;

namespace fs = std::filesystem;

constexpr int kStudyFiles = 2000;

// One package mix, named by the size of its study files in KiB.
struct Mix {
  int studyKiB;
  std::size_t modelBytes;
};
constexpr Mix kMixes[] = {{5, 215u << 20}, {43, 150u << 20}};

// The generated data of one mix, made before its first benchmark and removed when the program ends.
struct Data {
  fs::path root;
  fs::path package;
  std::uintmax_t packageBytes = 0;
  std::uintmax_t contentBytes = 0;
  fs::path extracted;  // a reference extraction, the input of the packing benchmarks; made on demand

  explicit Data(const Mix& mix) : root(fs::temp_directory_path() / ("orv-bench-package-" + generateUuid())) {
    std::printf("Generating the package with %d KiB study files...\n", mix.studyKiB);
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
    for (int i = 0; i < kStudyFiles; ++i) {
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
                mix.modelBytes >> 20, kStudyFiles, mix.studyKiB);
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

Data& data(int studyKiB) {
  static std::map<int, std::unique_ptr<Data>> generated;
  std::unique_ptr<Data>& slot = generated[studyKiB];
  if (!slot) {
    for (const Mix& mix : kMixes) {
      if (mix.studyKiB == studyKiB) slot = std::make_unique<Data>(mix);
    }
  }
  return *slot;
}

void run(const std::string& command, benchmark::State& state) {
  if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

void BM_ExtractPackage(benchmark::State& state) {
  Data& mix = data(static_cast<int>(state.range(0)));
  const fs::path target = mix.root / "ours";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
    PackageExtractor(target).extract(mix.package, PackageExtractor::Options());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mix.contentBytes));
  fs::remove_all(target);
}

void BM_UnzipPackage(benchmark::State& state) {
  Data& mix = data(static_cast<int>(state.range(0)));
  const fs::path target = mix.root / "unzip";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
    run("unzip -q " + quoted(mix.package) + " -d " + quoted(target), state);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mix.contentBytes));
  fs::remove_all(target);
}

void BM_PackFolder(benchmark::State& state) {
  Data& mix = data(static_cast<int>(state.range(0)));
  const fs::path& source = mix.extractedFolder();
  const fs::path archive = mix.root / "ours.zip";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(archive);
    state.ResumeTiming();
    ZipFile zip;
    zip.open(archive, ZipFile::Create);
    zip.addFiles(source, {{L"manifest.json", L"manifest.json"}, {L"model", L"model"}}, {});
    zip.close();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mix.contentBytes));
  state.counters["archive_MiB"] = static_cast<double>(fs::file_size(archive)) / (1 << 20);
  fs::remove(archive);
}

void BM_ZipFolder(benchmark::State& state) {
  Data& mix = data(static_cast<int>(state.range(0)));
  const fs::path& source = mix.extractedFolder();
  const fs::path archive = mix.root / "zip.zip";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(archive);
    state.ResumeTiming();
    run("cd " + quoted(source) + " && zip -q -r -6 " + quoted(archive) + " manifest.json model", state);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mix.contentBytes));
  state.counters["archive_MiB"] = static_cast<double>(fs::file_size(archive)) / (1 << 20);
  fs::remove(archive);
}

// Each mix's extraction and its unzip run one after the other, so that their ratio compares like with
// like on a busy machine.
BENCHMARK(BM_ExtractPackage)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UnzipPackage)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExtractPackage)->Arg(43)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UnzipPackage)->Arg(43)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PackFolder)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ZipFolder)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void compare(const RecordingReporter& reporter, const char* what, const std::string& ours,
             const std::string& reference, const char* referenceName) {
  const double o = reporter.time(ours);
  const double r = reporter.time(reference);
  if (o <= 0 || r <= 0) return;
  std::printf("%s: ours %.0f ms, %s %.0f ms, ratio ours/%s %.2f\n", what, o, referenceName, r, referenceName,
              o / r);
}

}  // namespace
}  // namespace ORVELKASTOSolver

int main(int argc, char** argv) {
  using namespace ORVELKASTOSolver;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const Mix& mix : kMixes) {
    const std::string arg = "/" + std::to_string(mix.studyKiB);
    const std::string what = "Extraction, " + std::to_string(mix.studyKiB) + " KiB study files";
    compare(reporter, what.c_str(), "BM_ExtractPackage" + arg, "BM_UnzipPackage" + arg, "unzip");
  }
  compare(reporter, "Packing, 5 KiB study files", "BM_PackFolder/5", "BM_ZipFolder/5", "zip");
  benchmark::Shutdown();
  return 0;
}
