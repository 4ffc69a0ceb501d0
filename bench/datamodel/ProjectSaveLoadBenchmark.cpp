// The data model's whole-project costs beside plain baselines of the same work, in one run:
// - opening and saving a generated separated project (a project holding one tenth of the objects as
//   application data, each with nine items) against a plain jsoncpp parse, and a plain jsoncpp write,
//   of the same files; the save also against the plain calls of a replace (each file written to a
//   temporary renamed over its name), which is what a save that a kill cannot tear has to pay;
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

#include <chrono>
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

#include "bench/support/PairedTiming.h"
#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonAllObjectIdsVisitor.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/core/TrevalonVersion.h"
#include "datamodel/schema/common/ApplicationData.h"
#include "datamodel/schema/common/ApplicationDataItem.h"
#include "datamodel/schema/geometry/Geometry.h"
#include "datamodel/schema/studies/ProblemDefinitionStudySimulation.h"
#include "datamodel/schema/studies/ProjectSimulation.h"
#include "datamodel/schema/studies/SolverStudySimulation.h"

using namespace TrevalonDataModel;
namespace fs = std::filesystem;

namespace {

using orvbench::PairedTimes;
using orvbench::PairedWork;
using orvbench::timeInTurns;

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

// Writes every document with one jsoncpp writer (tab indentation) into folder; with replace, each
// through a temporary renamed over its name, as a save that a kill cannot tear must.
bool plainWriteFiles(const ParsedFiles& files, const fs::path& folder, bool replace = false) {
  fs::create_directories(folder);
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  const std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
  std::ostringstream text;
  bool ok = true;
  for (const auto& [name, root] : files) {
    text.str(std::string());
    writer->write(root, &text);
    if (!replace) {
      ok = writeWhole(folder / name, text.str()) && ok;
      continue;
    }
    const fs::path target = folder / name;
    const fs::path temporary = folder / (name + ".tmp");
    ok = writeWhole(temporary, text.str()) && ::rename(temporary.c_str(), target.c_str()) == 0 && ok;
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
    saveOrReport(project, folder, StorageMode::Separated);
  });
}

// A project whose one application data holds elements items, in "project.json".
const fs::path& singleFileArrayProject(int64_t elements) {
  return generated("single-array", elements, [elements](const fs::path& folder) {
    ProjectSimulation project;
    auto application = std::make_shared<ApplicationData>();
    for (const auto& item : makeItems(elements, "item ")) application->getData().add(item);
    project.getApplicationData().add(application);
    saveOrReport(project, folder, StorageMode::SingleFile);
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
    saveOrReport(root, folder, StorageMode::Separated);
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

// The baseline's mean time and the ratio of the two sums as the benchmark's counters.
void runPaired(benchmark::State& state, const std::function<PairedWork()>& prepare) {
  const PairedTimes times = timeInTurns(state, prepare);
  const double iterations = static_cast<double>(state.iterations());
  state.counters["baseline_ms"] = times.baseline * 1000 / (iterations > 0 ? iterations : 1);
  state.counters["ratio"] = times.baseline > 0 ? times.library / times.baseline : 0;
}

void fail(benchmark::State& state, const std::string& what, const TrevalonMessages& messages) {
  state.SkipWithError((what + ": " + messages.toText(true, true, true, true)).c_str());
}

void openOrFail(benchmark::State& state, TrevalonUniqueObject& root, const fs::path& folder) {
  TrevalonMessages messages;
  if (!root.openProject(folder.string(), messages, nullptr)) fail(state, "load failed", messages);
}

void saveOrFail(benchmark::State& state, TrevalonUniqueObject& root, const fs::path& folder,
                const SaveOptions* options) {
  TrevalonMessages messages;
  if (!root.saveProject(folder.string(), messages, StorageMode::Separated, options)) {
    fail(state, "save failed", messages);
  }
}

// Opening a folder into a new project against parsing each of its files once.
void loadAgainstParse(benchmark::State& state, const fs::path& folder) {
  const std::vector<fs::path> files = jsonFilesOf(folder);
  runPaired(state, [&] {
    return PairedWork{[&] {
                        ProjectSimulation project;
                        openOrFail(state, project, folder);
                        benchmark::DoNotOptimize(project.getApplicationData().size());
                      },
                      [&] {
                        if (plainParseFiles(files) != files.size()) state.SkipWithError("parse failed");
                      },
                      nullptr};
  });
}

void BM_LoadSeparatedProject(benchmark::State& state) {
  loadAgainstParse(state, separatedProject(state.range(0)));
}

void BM_LoadSingleFileArray(benchmark::State& state) {
  loadAgainstParse(state, singleFileArrayProject(state.range(0)));
}

// Saving the opened project into a new folder against writing its files there plainly, in place or
// through a replace.
void saveAgainst(benchmark::State& state, bool replace) {
  const fs::path& folder = separatedProject(state.range(0));
  ProjectSimulation project;
  openOrFail(state, project, folder);
  const ParsedFiles files = parseFiles(jsonFilesOf(folder));
  runPaired(state, [&] {
    const fs::path saved = freshFolder("saved");
    const fs::path plain = freshFolder("plain");
    return PairedWork{[&, saved] { saveOrFail(state, project, saved, nullptr); },
                      [&, plain] {
                        if (!plainWriteFiles(files, plain, replace)) state.SkipWithError("write failed");
                      },
                      [saved, plain] {
                        fs::remove_all(saved);
                        fs::remove_all(plain);
                      }};
  });
}

void BM_SaveSeparatedProject(benchmark::State& state) { saveAgainst(state, false); }

void BM_SaveSeparatedProjectAgainstReplace(benchmark::State& state) { saveAgainst(state, true); }

// Adding n new elements to one array against appending them to a vector beside a set of their ids.
void BM_AddToObjectArray(benchmark::State& state) {
  runPaired(state, [&] {
    auto items = std::make_shared<std::vector<std::shared_ptr<ApplicationDataItem>>>(
        makeItems(state.range(0), "item "));
    auto owner = std::make_shared<ApplicationData>();
    return PairedWork{[&state, items, owner] {
                        for (const auto& item : *items) {
                          if (owner->getData().add(item) < 0) state.SkipWithError("add refused");
                        }
                      },
                      [items] {
                        std::vector<std::shared_ptr<ApplicationDataItem>> elements;
                        std::unordered_set<std::string> ids;
                        for (const auto& item : *items) {
                          if (ids.insert(item->id().str()).second) elements.push_back(item);
                        }
                        benchmark::DoNotOptimize(elements.size());
                      },
                      nullptr};
  });
}

// n elements added to a root of n loaded ones, saved incrementally into its folder, against writing
// plainly the files that such a save writes (new or changed).
ParsedFiles filesOfIncrementalSave(benchmark::State& state, int64_t elements) {
  const fs::path folder = freshFolder("incremental-files");
  copyFolder(separatedArrayRoot(elements), folder);
  std::map<std::string, fs::file_time_type> before;
  for (const auto& entry : fs::directory_iterator(folder))
    before[entry.path().filename()] = entry.last_write_time();
  {
    ApplicationData root;
    TrevalonMessages messages;
    if (!openArrayRoot(root, folder, messages)) fail(state, "load failed", messages);
    for (const auto& item : makeItems(elements, "added ")) root.getData().add(item);
    SaveOptions options;
    options.incremental = true;
    saveOrFail(state, root, folder, &options);
  }
  std::vector<fs::path> written;
  for (const auto& entry : fs::directory_iterator(folder)) {
    auto old = before.find(entry.path().filename());
    if (entry.path().extension() == ".json" &&
        (old == before.end() || old->second != entry.last_write_time()))
      written.push_back(entry.path());
  }
  ParsedFiles files = parseFiles(written);
  fs::remove_all(folder);
  return files;
}

void BM_IncrementalSave(benchmark::State& state) {
  const fs::path& source = separatedArrayRoot(state.range(0));
  const ParsedFiles files = filesOfIncrementalSave(state, state.range(0));
  SaveOptions options;
  options.incremental = true;
  runPaired(state, [&] {
    const fs::path folder = freshFolder("incremental");
    const fs::path plain = freshFolder("plain");
    copyFolder(source, folder);
    auto root = std::make_shared<ApplicationData>();
    TrevalonMessages messages;
    if (!openArrayRoot(*root, folder, messages)) fail(state, "load failed", messages);
    for (const auto& item : makeItems(state.range(0), "added ")) root->getData().add(item);
    return PairedWork{[&, root, folder] { saveOrFail(state, *root, folder, &options); },
                      [&, plain] {
                        if (!plainWriteFiles(files, plain)) state.SkipWithError("write failed");
                      },
                      [folder, plain] {
                        fs::remove_all(folder);
                        fs::remove_all(plain);
                      }};
  });
  state.counters["files"] = static_cast<double>(files.size());
}

class CountingVisitor : public TrevalonObjectVisitor {
 public:
  void visitUniqueObject(TrevalonUniqueObject& object, ObjectPath&) override {
    count_ += object.id().str().empty() ? 0 : 1;
  }
  size_t count() const { return count_; }

 private:
  size_t count_ = 0;
};

// Collecting every id of an opened project against the same walk with a visitor that only counts.
void BM_AllObjectIdsVisitor(benchmark::State& state) {
  ProjectSimulation project;
  openOrFail(state, project, separatedProject(state.range(0)));
  runPaired(state, [&] {
    return PairedWork{[&] {
                        TrevalonAllObjectIdsVisitor visitor;
                        visitObjectTree(project, visitor);
                        benchmark::DoNotOptimize(visitor.ids().size());
                      },
                      [&] {
                        CountingVisitor visitor;
                        visitObjectTree(project, visitor);
                        benchmark::DoNotOptimize(visitor.count());
                      },
                      nullptr};
  });
}

// Dropping the unreferenced geometries of a project opened from one project file against the same
// project opened from one file per object.
void BM_RemoveUnreferencedGeometries(benchmark::State& state) {
  runPaired(state, [&] {
    auto single = std::make_shared<ProjectSimulation>();
    auto separated = std::make_shared<ProjectSimulation>();
    openOrFail(state, *single, geometryProject(state.range(0), StorageMode::SingleFile));
    openOrFail(state, *separated, geometryProject(state.range(0), StorageMode::Separated));
    return PairedWork{[&state, single] {
                        if (!single->removeUnreferencedGeometries()) state.SkipWithError("nothing removed");
                      },
                      [&state, separated] {
                        if (!separated->removeUnreferencedGeometries())
                          state.SkipWithError("nothing removed");
                      },
                      nullptr};
  });
}

// ---- the run and its summary ----------------------------------------------------------------------

struct Case {
  const char* name;
  void (*function)(benchmark::State&);
  const char* label;     // the work, as the summary names it
  const char* baseline;  // what the library's figure is set against
  const char* goal;      // for the ratio
  int64_t small;         // the default sizes: small and ten times small; "--large" takes ten times each
};

const Case kCases[] = {
    {"BM_LoadSeparatedProject", BM_LoadSeparatedProject, "load separated project",
     "jsoncpp parse of its files", "<= 2.5", 1000},
    {"BM_SaveSeparatedProject", BM_SaveSeparatedProject, "save separated project",
     "jsoncpp write of its files", "<= 2", 1000},
    {"BM_SaveSeparatedProjectAgainstReplace", BM_SaveSeparatedProjectAgainstReplace,
     "save separated project, against a replace", "jsoncpp write, renamed", "<= 2", 1000},
    {"BM_AddToObjectArray", BM_AddToObjectArray, "add n elements to one array", "vector and set of ids",
     "linear", 1000},
    {"BM_LoadSingleFileArray", BM_LoadSingleFileArray, "load single-file project, one array of n",
     "jsoncpp parse of project.json", "<= 2.5", 1000},
    {"BM_IncrementalSave", BM_IncrementalSave, "incremental save of n added to n",
     "jsoncpp write of its files", "linear", 1000},
    {"BM_AllObjectIdsVisitor", BM_AllObjectIdsVisitor, "ids visitor", "counting walk", "linear", 1000},
    {"BM_RemoveUnreferencedGeometries", BM_RemoveUnreferencedGeometries,
     "unreferenced geometries, single file", "the separated layout", "<= 2", 200},
};

// The console output, and each run's figures by benchmark and size for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(int64_t scale) : scale_(scale) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      Figures& figures = figures_[run.run_name.function_name][std::stoll(run.run_name.args)];
      figures.library = run.GetAdjustedRealTime();
      figures.baseline = run.counters.at("baseline_ms").value;
      figures.ratio = run.counters.at("ratio").value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf(
        "\nSummary (ms per run; ratio = library / baseline, timed in turns in the same iterations)\n");
    for (const Case& c : kCases) {
      const auto found = figures_.find(c.name);
      if (found == figures_.end()) continue;
      for (const auto& [size, figures] : found->second) {
        std::printf("%-42s n=%-7lld library %10.2f  %-30s %10.2f  ratio %6.2f  (goal %s)\n", c.label,
                    static_cast<long long>(size), figures.library, c.baseline, figures.baseline,
                    figures.ratio, c.goal);
      }
    }
    std::printf("\nScaling (time at 10x the size / time at the size; linear is about 10, goal <= 11)\n");
    for (const Case& c : kCases) {
      const auto found = figures_.find(c.name);
      if (found == figures_.end()) continue;
      const int64_t small = c.small * scale_;
      const auto a = found->second.find(small);
      const auto b = found->second.find(small * 10);
      if (a == found->second.end() || b == found->second.end() || a->second.library <= 0 ||
          a->second.baseline <= 0)
        continue;
      std::printf("%-42s %lld -> %lld: library %6.2f, baseline %6.2f\n", c.label,
                  static_cast<long long>(small), static_cast<long long>(small * 10),
                  b->second.library / a->second.library, b->second.baseline / a->second.baseline);
    }
  }

 private:
  struct Figures {
    double library = 0;
    double baseline = 0;
    double ratio = 0;
  };
  int64_t scale_;
  std::map<std::string, std::map<int64_t, Figures>> figures_;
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
        ->UseManualTime();
  }
  SummaryReporter reporter(scale);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code error;
  fs::remove_all(scratchRoot(), error);
  return 0;
}
