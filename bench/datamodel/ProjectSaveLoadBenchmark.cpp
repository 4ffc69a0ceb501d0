// The data model's whole-project costs beside plain baselines of the same work, in one run:
// - opening and saving a generated separated project (a project holding one tenth of the objects as
//   application data, each with nine items) against a plain jsoncpp parse, and a plain jsoncpp write,
//   of the same files;
// - one object array of n elements: adding them (against appending to a vector with a set of ids),
//   and opening a single-file project holding it (against a plain parse of its "project.json");
// - an incremental save of n elements added to a loaded root holding n (against a plain write of
//   the files that save writes);
// - collecting every id of a loaded project with the ids visitor (against the same walk with a
//   visitor that only counts);
// - dropping the unreferenced geometries of a project with n geometries, a quarter of them
//   unreferenced, opened from the single-file layout against the separated one.
// Every case runs at a small and a ten times larger size; the summary prints each ratio to its
// baseline and the large size's time over the small one's (about 10 for linear costs). The default
// sizes keep a run short; "--large" takes ten times more (up to 100,000 objects).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <json/reader.h>
#include <json/writer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/persistence/TrevalonMessages.h"
#include "datamodel/persistence/TrevalonVersion.h"
#include "datamodel/schema/common/ApplicationData.h"
#include "datamodel/schema/common/ApplicationDataItem.h"
#include "datamodel/schema/geometry/Geometry.h"
#include "datamodel/schema/studies/ProblemDefinitionStudySimulation.h"
#include "datamodel/schema/studies/ProjectSimulation.h"
#include "datamodel/schema/studies/SolverStudySimulation.h"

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

fs::path freshFolder(const std::string& stem) {
  static int counter = 0;
  return scratchRoot() / (stem + "-" + std::to_string(counter++));
}

// ---- plain baselines ------------------------------------------------------------------------------

std::string readWhole(const fs::path& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return text;
}

bool writeWhole(const fs::path& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written <= 0) break;
    data += written;
    left -= static_cast<size_t>(written);
  }
  return ::close(fd) == 0 && left == 0;
}

bool plainParse(Json::CharReader& reader, const std::string& text, Json::Value& root) {
  std::string errors;
  return reader.parse(text.data(), text.data() + text.size(), &root, &errors);
}

std::unique_ptr<Json::CharReader> plainReader() {
  Json::CharReaderBuilder builder;
  return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

std::vector<fs::path> jsonFilesOf(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  return files;
}

// Reads and parses every file once, with one reader; the count of files parsed.
size_t plainParseFiles(const std::vector<fs::path>& files) {
  const std::unique_ptr<Json::CharReader> reader = plainReader();
  size_t parsed = 0;
  for (const fs::path& file : files) {
    Json::Value root;
    if (plainParse(*reader, readWhole(file), root)) ++parsed;
  }
  return parsed;
}

using ParsedFiles = std::vector<std::pair<std::string, Json::Value>>;

ParsedFiles parseFiles(const std::vector<fs::path>& files) {
  const std::unique_ptr<Json::CharReader> reader = plainReader();
  ParsedFiles parsed;
  for (const fs::path& file : files) {
    Json::Value root;
    plainParse(*reader, readWhole(file), root);
    parsed.emplace_back(file.filename().string(), std::move(root));
  }
  return parsed;
}

// Writes every document with one jsoncpp writer (tab indentation) into folder.
bool plainWriteFiles(const ParsedFiles& files, const fs::path& folder) {
  fs::create_directories(folder);
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  const std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
  std::ostringstream text;
  bool ok = true;
  for (const auto& [name, root] : files) {
    text.str(std::string());
    writer->write(root, &text);
    ok = writeWhole(folder / name, text.str()) && ok;
  }
  return ok;
}

// ---- generated projects ---------------------------------------------------------------------------

ProjectSimulation makeApplicationProject(int64_t objects) {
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
  return project;
}

std::vector<std::shared_ptr<ApplicationDataItem>> makeItems(int64_t count, const std::string& prefix) {
  std::vector<std::shared_ptr<ApplicationDataItem>> items;
  items.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    auto item = std::make_shared<ApplicationDataItem>();
    item->setName(prefix + std::to_string(i));
    item->setValue(TrevalonJson(Json::Value(static_cast<double>(i) / 7.0)));
    items.push_back(std::move(item));
  }
  return items;
}

void saveOrReport(TrevalonUniqueObject& root, const fs::path& folder, int32_t mode) {
  TrevalonMessages messages;
  if (!root.saveProject(folder.string(), messages, mode, nullptr))
    std::fprintf(stderr, "generation failed\n");
}

// Folders made once per (kind, size).
const fs::path& generated(const std::string& kind, int64_t size,
                          const std::function<void(const fs::path&)>& make) {
  static std::map<std::pair<std::string, int64_t>, fs::path> folders;
  auto found = folders.find({kind, size});
  if (found != folders.end()) return found->second;
  const fs::path folder = scratchRoot() / (kind + "-" + std::to_string(size));
  make(folder);
  return folders.emplace(std::make_pair(kind, size), folder).first->second;
}

const fs::path& separatedProject(int64_t objects) {
  return generated("separated", objects, [objects](const fs::path& folder) {
    ProjectSimulation project = makeApplicationProject(objects);
    saveOrReport(project, folder, 0);
  });
}

// A project whose one application data holds elements items, in "project.json".
const fs::path& singleFileArrayProject(int64_t elements) {
  return generated("single-array", elements, [elements](const fs::path& folder) {
    ProjectSimulation project;
    auto application = std::make_shared<ApplicationData>();
    for (const auto& item : makeItems(elements, "item ")) application->getData().add(item);
    project.getApplicationData().add(application);
    saveOrReport(project, folder, 1);
  });
}

// An application data root holding elements items, one file per object.
const char* const kArrayRootId = "array-root";

bool openArrayRoot(ApplicationData& root, const fs::path& folder, TrevalonMessages& messages) {
  TrevalonUniqueId id;
  id.assign(kArrayRootId);
  return root.loadById(folder.string(), id, messages, nullptr);
}

const fs::path& separatedArrayRoot(int64_t elements) {
  return generated("separated-array", elements, [elements](const fs::path& folder) {
    ApplicationData root;
    root.setId(kArrayRootId);
    root.setVersion(TrevalonVersion::current().getText());
    for (const auto& item : makeItems(elements, "item ")) root.getData().add(item);
    saveOrReport(root, folder, 0);
  });
}

// A project of geometries geometries in layout mode; one in four is held by no study.
const fs::path& geometryProject(int64_t geometries, int32_t mode) {
  return generated("geometries-" + std::to_string(mode), geometries,
                   [geometries, mode](const fs::path& folder) {
                     ProjectSimulation project;
                     auto study = std::make_shared<ProblemDefinitionStudySimulation>();
                     auto solverStudy = std::make_shared<SolverStudySimulation>();
                     for (int64_t g = 0; g < geometries; ++g) {
                       auto geometry = std::make_shared<Geometry>();
                       project.getGeometry().add(geometry);
                       if (g % 4 != 0) solverStudy->getGeometry().add(geometry);
                     }
                     study->getSolverStudies().add(solverStudy);
                     project.getProblemDefinitionStudies().add(study);
                     saveOrReport(project, folder, mode);
                   });
}

void copyFolder(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// ---- the cases ------------------------------------------------------------------------------------

void loadProject(benchmark::State& state, const fs::path& folder) {
  for (auto _ : state) {
    ProjectSimulation project;
    TrevalonMessages messages;
    if (!project.openProject(folder.string(), messages, nullptr)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(project.getApplicationData().size());
  }
}

void parseFolder(benchmark::State& state, const fs::path& folder) {
  const std::vector<fs::path> files = jsonFilesOf(folder);
  for (auto _ : state) {
    if (plainParseFiles(files) != files.size()) state.SkipWithError("parse failed");
  }
}

void BM_LoadSeparatedProject(benchmark::State& state) {
  loadProject(state, separatedProject(state.range(0)));
}
void BM_PlainParseSeparatedProject(benchmark::State& state) {
  parseFolder(state, separatedProject(state.range(0)));
}

void BM_SaveSeparatedProject(benchmark::State& state) {
  const fs::path& folder = separatedProject(state.range(0));
  ProjectSimulation project;
  TrevalonMessages messages;
  if (!project.openProject(folder.string(), messages, nullptr)) state.SkipWithError("load failed");
  for (auto _ : state) {
    const fs::path target = freshFolder("saved");
    if (!project.saveProject(target.string(), messages, 0, nullptr)) state.SkipWithError("save failed");
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
  }
}

void BM_PlainWriteSeparatedProject(benchmark::State& state) {
  const ParsedFiles files = parseFiles(jsonFilesOf(separatedProject(state.range(0))));
  for (auto _ : state) {
    const fs::path target = freshFolder("plain");
    if (!plainWriteFiles(files, target)) state.SkipWithError("write failed");
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
  }
}

void BM_AddToObjectArray(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto items = makeItems(state.range(0), "item ");
    ApplicationData owner;
    state.ResumeTiming();
    for (const auto& item : items) {
      if (owner.getData().add(item) < 0) state.SkipWithError("add refused");
    }
    benchmark::DoNotOptimize(owner.getData().size());
  }
}

// The plain form of "append unless an element with that id is held".
void BM_PlainAppendUnique(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto items = makeItems(state.range(0), "item ");
    std::vector<std::shared_ptr<ApplicationDataItem>> elements;
    std::unordered_set<std::string> ids;
    state.ResumeTiming();
    for (const auto& item : items) {
      if (ids.insert(item->id().str()).second) elements.push_back(item);
    }
    benchmark::DoNotOptimize(elements.size());
  }
}

void BM_LoadSingleFileArray(benchmark::State& state) {
  loadProject(state, singleFileArrayProject(state.range(0)));
}
void BM_PlainParseSingleFileArray(benchmark::State& state) {
  parseFolder(state, singleFileArrayProject(state.range(0)));
}

// Writes into a copy of the root's folder: n elements added to the n loaded ones, saved incrementally.
void BM_IncrementalSave(benchmark::State& state) {
  const fs::path& source = separatedArrayRoot(state.range(0));
  SaveOptions options;
  options.incremental = true;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path folder = freshFolder("incremental");
    copyFolder(source, folder);
    ApplicationData root;
    TrevalonMessages messages;
    if (!openArrayRoot(root, folder, messages)) {
      state.SkipWithError(("load failed: " + messages.toText(true, true, true, true)).c_str());
      break;
    }
    for (const auto& item : makeItems(state.range(0), "added ")) root.getData().add(item);
    state.ResumeTiming();
    const bool saved = root.saveProject(folder.string(), messages, 0, &options);
    state.PauseTiming();
    if (!saved) {
      state.SkipWithError(("save failed: " + messages.toText(true, true, true, true)).c_str());
      break;
    }
    fs::remove_all(folder);
    state.ResumeTiming();
  }
}

// The files an incremental save of the case above writes (new or changed), written plainly.
void BM_PlainWriteIncrementalFiles(benchmark::State& state) {
  const fs::path& source = separatedArrayRoot(state.range(0));
  const fs::path folder = freshFolder("incremental-files");
  copyFolder(source, folder);
  std::map<std::string, fs::file_time_type> before;
  for (const auto& entry : fs::directory_iterator(folder))
    before[entry.path().filename()] = entry.last_write_time();
  {
    SaveOptions options;
    options.incremental = true;
    ApplicationData root;
    TrevalonMessages messages;
    bool ok = openArrayRoot(root, folder, messages);
    for (const auto& item : makeItems(state.range(0), "added ")) root.getData().add(item);
    if (!ok || !root.saveProject(folder.string(), messages, 0, &options)) {
      state.SkipWithError("incremental save failed");
      return;
    }
  }
  std::vector<fs::path> written;
  for (const auto& entry : fs::directory_iterator(folder)) {
    auto old = before.find(entry.path().filename());
    if (entry.path().extension() == ".json" &&
        (old == before.end() || old->second != entry.last_write_time()))
      written.push_back(entry.path());
  }
  const ParsedFiles files = parseFiles(written);
  fs::remove_all(folder);
  for (auto _ : state) {
    const fs::path target = freshFolder("plain");
    if (!plainWriteFiles(files, target)) state.SkipWithError("write failed");
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
  }
  state.counters["files"] = static_cast<double>(files.size());
}

class CountingVisitor : public TrevalonObjectVisitor {
 public:
  void visitUniqueObject(TrevalonUniqueObject& object, ObjectPath&) override {
    count_ += object.id().str().size() > 0 ? 1 : 0;
  }
  size_t count() const { return count_; }

 private:
  size_t count_ = 0;
};

ProjectSimulation& loadedProject(int64_t objects) {
  static std::map<int64_t, std::unique_ptr<ProjectSimulation>> projects;
  auto& project = projects[objects];
  if (project == nullptr) {
    project = std::make_unique<ProjectSimulation>();
    TrevalonMessages messages;
    project->openProject(separatedProject(objects).string(), messages, nullptr);
  }
  return *project;
}

void BM_AllObjectIdsVisitor(benchmark::State& state) {
  ProjectSimulation& project = loadedProject(state.range(0));
  for (auto _ : state) {
    TrevalonAllObjectIdsVisitor visitor;
    visitObjectTree(project, visitor);
    benchmark::DoNotOptimize(visitor.ids().size());
  }
}

void BM_PlainWalk(benchmark::State& state) {
  ProjectSimulation& project = loadedProject(state.range(0));
  for (auto _ : state) {
    CountingVisitor visitor;
    visitObjectTree(project, visitor);
    benchmark::DoNotOptimize(visitor.count());
  }
}

void removeGeometries(benchmark::State& state, int32_t mode) {
  const fs::path& folder = geometryProject(state.range(0), mode);
  for (auto _ : state) {
    state.PauseTiming();
    ProjectSimulation project;
    TrevalonMessages messages;
    if (!project.openProject(folder.string(), messages, nullptr)) state.SkipWithError("load failed");
    state.ResumeTiming();
    if (!project.removeUnreferencedGeometries()) state.SkipWithError("nothing removed");
    benchmark::DoNotOptimize(project.getGeometry().size());
  }
}

void BM_RemoveUnreferencedGeometriesSingleFile(benchmark::State& state) { removeGeometries(state, 1); }
void BM_RemoveUnreferencedGeometriesSeparated(benchmark::State& state) { removeGeometries(state, 0); }

// ---- the run and its summary ----------------------------------------------------------------------

struct Case {
  const char* name;
  void (*function)(benchmark::State&);
  int64_t small;  // the default sizes; "--large" takes ten times each
};

const Case kCases[] = {
    {"BM_LoadSeparatedProject", BM_LoadSeparatedProject, 1000},
    {"BM_PlainParseSeparatedProject", BM_PlainParseSeparatedProject, 1000},
    {"BM_SaveSeparatedProject", BM_SaveSeparatedProject, 1000},
    {"BM_PlainWriteSeparatedProject", BM_PlainWriteSeparatedProject, 1000},
    {"BM_AddToObjectArray", BM_AddToObjectArray, 1000},
    {"BM_PlainAppendUnique", BM_PlainAppendUnique, 1000},
    {"BM_LoadSingleFileArray", BM_LoadSingleFileArray, 1000},
    {"BM_PlainParseSingleFileArray", BM_PlainParseSingleFileArray, 1000},
    {"BM_IncrementalSave", BM_IncrementalSave, 1000},
    {"BM_PlainWriteIncrementalFiles", BM_PlainWriteIncrementalFiles, 1000},
    {"BM_AllObjectIdsVisitor", BM_AllObjectIdsVisitor, 1000},
    {"BM_PlainWalk", BM_PlainWalk, 1000},
    {"BM_RemoveUnreferencedGeometriesSingleFile", BM_RemoveUnreferencedGeometriesSingleFile, 200},
    {"BM_RemoveUnreferencedGeometriesSeparated", BM_RemoveUnreferencedGeometriesSeparated, 200},
};

// Library figure, baseline, and the goal for their ratio.
struct Comparison {
  const char* label;
  const char* library;
  const char* baseline;
  const char* goal;
};

const Comparison kComparisons[] = {
    {"load separated project", "BM_LoadSeparatedProject", "BM_PlainParseSeparatedProject", "<= 2.5"},
    {"save separated project", "BM_SaveSeparatedProject", "BM_PlainWriteSeparatedProject", "<= 2"},
    {"add n elements to one array", "BM_AddToObjectArray", "BM_PlainAppendUnique", "linear"},
    {"load single-file project, one array", "BM_LoadSingleFileArray", "BM_PlainParseSingleFileArray",
     "<= 2.5"},
    {"incremental save of n added elements", "BM_IncrementalSave", "BM_PlainWriteIncrementalFiles", "linear"},
    {"ids visitor", "BM_AllObjectIdsVisitor", "BM_PlainWalk", "linear"},
    {"unreferenced geometries, single file vs separated", "BM_RemoveUnreferencedGeometriesSingleFile",
     "BM_RemoveUnreferencedGeometriesSeparated", "<= 2"},
};

// The console output, and each run's real time (ms) by benchmark and size for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(int64_t scale) : scale_(scale) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      const int64_t size = std::stoll(run.run_name.args);
      times_[name][size] = run.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nSummary (real time, ms; ratio = library / baseline)\n");
    for (const Comparison& comparison : kComparisons) {
      const auto library = times_.find(comparison.library);
      const auto baseline = times_.find(comparison.baseline);
      if (library == times_.end() || baseline == times_.end()) continue;
      for (const auto& [size, time] : library->second) {
        const auto base = baseline->second.find(size);
        if (base == baseline->second.end() || base->second <= 0) continue;
        std::printf("%-50s n=%-7lld library %10.2f  baseline %10.2f  ratio %6.2f  (goal %s)\n",
                    comparison.label, static_cast<long long>(size), time, base->second, time / base->second,
                    comparison.goal);
      }
    }
    std::printf("\nScaling (time at 10x the size / time at the size; linear is about 10, goal <= 11)\n");
    for (const Case& c : kCases) {
      const auto found = times_.find(c.name);
      if (found == times_.end()) continue;
      const int64_t small = c.small * scale_;
      const auto a = found->second.find(small);
      const auto b = found->second.find(small * 10);
      if (a == found->second.end() || b == found->second.end() || a->second <= 0) continue;
      std::printf("%-50s %lld -> %lld: %6.2f\n", c.name, static_cast<long long>(small),
                  static_cast<long long>(small * 10), b->second / a->second);
    }
  }

 private:
  int64_t scale_;
  std::map<std::string, std::map<int64_t, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  // "--large" is this program's own; the rest goes to the benchmark library.
  int64_t scale = 1;
  std::vector<char*> arguments;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--large") == 0) {
      scale = 10;
    } else {
      arguments.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark(c.name, c.function)
        ->Arg(c.small * scale)
        ->Arg(c.small * scale * 10)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
  }
  SummaryReporter reporter(scale);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code error;
  fs::remove_all(scratchRoot(), error);
  return 0;
}
