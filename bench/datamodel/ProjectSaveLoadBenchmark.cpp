// Loading and saving a generated separated project of 10,000 and of 100,000 objects (a project
// holding one tenth of them as application data, each with nine items), and the ratio of the two
// sizes' times: linear costs give about 10.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "datamodel/persistence/TrevalonMessages.h"
#include "datamodel/schema/common/ApplicationData.h"
#include "datamodel/schema/common/ApplicationDataItem.h"
#include "datamodel/schema/studies/ProjectSimulation.h"

using namespace TrevalonDataModel;
namespace fs = std::filesystem;

namespace {

fs::path scratchRoot() {
  static const fs::path root = [] {
    fs::path path = fs::temp_directory_path() / ("orv-save-bench-" + std::to_string(::getpid()));
    fs::create_directories(path);
    return path;
  }();
  return root;
}

// The folder of a generated project of about objects objects, made once per size.
const fs::path& projectFolder(int64_t objects) {
  static std::map<int64_t, fs::path> folders;
  auto found = folders.find(objects);
  if (found != folders.end()) return found->second;
  ProjectSimulation project;
  project.setName("Generated");
  for (int64_t a = 0; a < objects / 10; ++a) {
    auto application = std::make_shared<ApplicationData>();
    application->setName("application " + std::to_string(a));
    application->setApplicationName("bench");
    for (int i = 0; i < 9; ++i) {
      auto item = std::make_shared<ApplicationDataItem>();
      item->setName("item " + std::to_string(i));
      item->setValue(TrevalonJson(Json::Value(static_cast<double>(a * 9 + i) / 7.0)));
      application->getData().add(item);
    }
    project.getApplicationData().add(application);
  }
  const fs::path folder = scratchRoot() / ("project-" + std::to_string(objects));
  TrevalonMessages messages;
  if (!project.saveProject(folder.string(), messages, 0, nullptr))
    std::fprintf(stderr, "generation failed\n");
  return folders.emplace(objects, folder).first->second;
}

void BM_LoadSeparatedProject(benchmark::State& state) {
  const fs::path& folder = projectFolder(state.range(0));
  for (auto _ : state) {
    ProjectSimulation project;
    TrevalonMessages messages;
    if (!project.openProject(folder.string(), messages, nullptr)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(project.getApplicationData().size());
  }
  state.counters["objects"] = static_cast<double>(state.range(0));
}

void BM_SaveSeparatedProject(benchmark::State& state) {
  const fs::path& folder = projectFolder(state.range(0));
  ProjectSimulation project;
  TrevalonMessages messages;
  if (!project.openProject(folder.string(), messages, nullptr)) state.SkipWithError("load failed");
  int run = 0;
  for (auto _ : state) {
    const fs::path target =
        scratchRoot() / ("saved-" + std::to_string(state.range(0)) + "-" + std::to_string(run++));
    if (!project.saveProject(target.string(), messages, 0, nullptr)) state.SkipWithError("save failed");
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
  }
  state.counters["objects"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_LoadSeparatedProject)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveSeparatedProject)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Prints every run as the console does and, per benchmark, the time of the large size divided by
// the time of the small one.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.run_name.function_name;
      times_[name][static_cast<int64_t>(run.counters.at("objects").value)] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, bySize] : times_) {
      if (bySize.count(10000) == 0 || bySize.count(100000) == 0 || bySize.at(10000) <= 0) continue;
      std::printf("%s: 100,000 / 10,000 objects time ratio %.2f\n", name.c_str(),
                  bySize.at(100000) / bySize.at(10000));
    }
  }

 private:
  std::map<std::string, std::map<int64_t, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code error;
  fs::remove_all(scratchRoot(), error);
  return 0;
}
