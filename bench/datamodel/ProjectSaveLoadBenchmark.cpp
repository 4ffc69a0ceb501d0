// The data model's whole-project costs beside plain baselines of the same work, in one run:
// - opening a generated separated project (a project holding one tenth of the objects as
//   application data, each with nine items) against a plain jsoncpp parse of the same files: listed
//   and parsed on one thread, and on as many threads as the library reads them on; and, with the
//   whole process held to one CPU, the library against the one-thread parse. The parse of a list
//   made before the clock starts, on one thread, is printed too (the earlier baseline);
// - saving it into a new folder against the plain calls of a replace of each file (a jsoncpp write
//   to a temporary renamed over its name, which a save that a kill cannot tear has to pay), against
//   a plain write in place (printed, not the goal), and against the same save without its sync
//   calls (what a save that a power cut cannot tear pays on top);
// - one object array of n elements: adding them against appending to a vector beside an index of
//   their ids as a careful hand-written one keeps it (both reserved, the ids viewed, not copied), and
//   against the earlier baseline (ids copied into an unreserved set); opening a single-file project
//   holding it (against a plain parse of its "project.json");
// - an incremental save of n elements added to a loaded root holding n (against the plain calls of a
//   replace, and a plain write in place, of the files that save writes);
// - collecting every id of a loaded project with the ids visitor (against the same walk with a
//   visitor that only counts);
// - dropping the unreferenced geometries of a project with n geometries, a quarter of them
//   unreferenced, opened from the single-file layout against the separated one.
// Every side's CPU time counts all threads of the process. Every case runs at a small and a ten
// times larger size; the summary prints each ratio to its baselines and the large size's time over
// the small one's (about 10 for linear costs). The default sizes keep a run short; "--large" takes
// ten times more (up to 100,000 objects). A loaded project is destroyed after the clock stops.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <json/reader.h>
#include <json/writer.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bench/support/PairedReporter.h"
#include "bench/support/PairedTiming.h"
#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonAllObjectIdsVisitor.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/core/TrevalonVersion.h"
#include "datamodel/persistence/CommitFileSystem.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/schema/common/ApplicationData.h"
#include "datamodel/schema/common/ApplicationDataItem.h"
#include "datamodel/schema/geometry/Geometry.h"
#include "datamodel/schema/studies/ProblemDefinitionStudySimulation.h"
#include "datamodel/schema/studies/ProjectSimulation.h"
#include "datamodel/schema/studies/SolverStudySimulation.h"

using namespace TrevalonDataModel;
namespace fs = std::filesystem;

namespace {

using orvbench::PairedCase;
using orvbench::PairedReporter;
using orvbench::PairedWork;
using orvbench::runPaired;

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

std::string readWhole(const std::string& path) {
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

// The paths of the ".json" files of folder, listed as a hand-written loader would: readdir, one text
// each.
std::vector<std::string> jsonFilesOf(const fs::path& folder) {
  std::vector<std::string> files;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return files;
  const std::string prefix = folder.string() + "/";
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.size() > 5 && name.substr(name.size() - 5) == ".json") files.push_back(prefix + entry->d_name);
  }
  ::closedir(dir);
  return files;
}

// Reads and parses every file once, on threads threads that take the files in turn, each with a
// reader of its own, into kept (one document per file, freed by the caller once the clock stops, as a
// loaded project is); the count of files parsed.
size_t plainParseFiles(const std::vector<std::string>& files, std::vector<Json::Value>& kept,
                       size_t threads = 1) {
  kept.resize(files.size());
  std::atomic<size_t> next{0};
  std::atomic<size_t> parsed{0};
  auto work = [&] {
    const std::unique_ptr<Json::CharReader> reader = plainReader();
    size_t own = 0;
    for (size_t i = next++; i < files.size(); i = next++) {
      if (plainParse(*reader, readWhole(files[i]), kept[i])) ++own;
    }
    parsed += own;
  };
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
  return parsed;
}

// Lists folder and parses its files on threads threads into kept.
void listAndParse(benchmark::State& state, const fs::path& folder, std::vector<Json::Value>& kept,
                  size_t threads) {
  const std::vector<std::string> listed = jsonFilesOf(folder);
  if (plainParseFiles(listed, kept, threads) != listed.size()) state.SkipWithError("parse failed");
}

using ParsedFiles = std::vector<std::pair<std::string, Json::Value>>;

ParsedFiles parseFiles(const std::vector<std::string>& files) {
  const std::unique_ptr<Json::CharReader> reader = plainReader();
  ParsedFiles parsed;
  for (const std::string& file : files) {
    Json::Value root;
    plainParse(*reader, readWhole(file), root);
    parsed.emplace_back(fs::path(file).filename().string(), std::move(root));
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

// The library's side of a load: opening folder into a new project, which the work holds until it is
// destroyed, once the clock has stopped.
std::function<void()> openFresh(benchmark::State& state, const fs::path& folder) {
  auto project = std::make_shared<ProjectSimulation>();
  return [&state, &folder, project] {
    openOrFail(state, *project, folder);
    benchmark::DoNotOptimize(project->getApplicationData().size());
  };
}

// Opening a folder into a new project (destroyed once the clock stops) against parsing its files:
// with the list made beforehand on one thread (the earlier baseline), then listed and parsed on one
// thread and on as many as the library reads them on.
void loadAgainstParse(benchmark::State& state, const fs::path& folder) {
  const std::vector<std::string> files = jsonFilesOf(folder);
  const size_t threads = jsonReadingThreads(files.size());
  runPaired(state, [&] {
    auto kept = std::make_shared<std::vector<std::vector<Json::Value>>>(3);
    return PairedWork{openFresh(state, folder),
                      {[&, kept] {
                         if (plainParseFiles(files, (*kept)[0]) != files.size())
                           state.SkipWithError("parse failed");
                       },
                       [&, kept] { listAndParse(state, folder, (*kept)[1], 1); },
                       [&, kept] { listAndParse(state, folder, (*kept)[2], threads); }},
                      nullptr};
  });
  state.counters["threads"] = static_cast<double>(threads);
}

void BM_LoadSeparatedProject(benchmark::State& state) {
  loadAgainstParse(state, separatedProject(state.range(0)));
}

// The calling thread, and the threads it starts, held to the CPU it runs on while one lives.
class OneCpu {
 public:
  OneCpu() {
    CPU_ZERO(&before_);
    held_ = ::sched_getaffinity(0, sizeof before_, &before_) == 0;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(std::max(::sched_getcpu(), 0), &one);
    held_ = held_ && ::sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OneCpu() {
    if (held_) ::sched_setaffinity(0, sizeof before_, &before_);
  }
  OneCpu(const OneCpu&) = delete;
  OneCpu& operator=(const OneCpu&) = delete;
  bool held() const { return held_; }

 private:
  cpu_set_t before_;
  bool held_ = false;
};

// Both on one CPU, as under taskset: the library then reads on one thread.
void BM_LoadSeparatedProjectOnOneCpu(benchmark::State& state) {
  const fs::path& folder = separatedProject(state.range(0));
  const OneCpu pinned;
  if (!pinned.held()) state.SkipWithError("cannot hold the process to one CPU");
  runPaired(state, [&] {
    auto kept = std::make_shared<std::vector<Json::Value>>();
    return PairedWork{
        openFresh(state, folder), {[&, kept] { listAndParse(state, folder, *kept, 1); }}, nullptr};
  });
}

void BM_LoadSingleFileArray(benchmark::State& state) {
  const fs::path& folder = singleFileArrayProject(state.range(0));
  const std::vector<std::string> files = jsonFilesOf(folder);
  runPaired(state, [&] {
    auto kept = std::make_shared<std::vector<Json::Value>>();
    return PairedWork{openFresh(state, folder),
                      {[&, kept] {
                        if (plainParseFiles(files, *kept) != files.size())
                          state.SkipWithError("parse failed");
                      }},
                      nullptr};
  });
}

// A commit that makes its renames and removals but none of its syncs.
class UnsyncedCommits : public CommitFileSystem {
 public:
  int sync(int, const std::string&) override { return 0; }
  int syncFileSystem(int, const std::string&) override { return 0; }
};

// Writes out whatever earlier work left in the page cache of the scratch file system, so that a side
// whose sync would write it too does not pay for it.
void settleScratch() {
  const int fd = ::open(scratchRoot().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::syncfs(fd);
    ::close(fd);
  }
}

// Saving the opened project into a new folder against writing its files there plainly through a
// replace, and in place, and against the same save without its sync calls (what a save that a power
// cut cannot tear pays on top of one that a kill cannot tear).
void BM_SaveSeparatedProject(benchmark::State& state) {
  const fs::path& folder = separatedProject(state.range(0));
  ProjectSimulation project;
  openOrFail(state, project, folder);
  const ParsedFiles files = parseFiles(jsonFilesOf(folder));
  runPaired(
      state,
      [&] {
        const fs::path saved = freshFolder("saved");
        const fs::path replaced = freshFolder("replaced");
        const fs::path plain = freshFolder("plain");
        const fs::path unsynced = freshFolder("unsynced");
        return PairedWork{[&, saved] { saveOrFail(state, project, saved, nullptr); },
                          {[&, replaced] {
                             if (!plainWriteFiles(files, replaced, true)) state.SkipWithError("write failed");
                           },
                           [&, plain] {
                             if (!plainWriteFiles(files, plain)) state.SkipWithError("write failed");
                           },
                           [&, unsynced] {
                             UnsyncedCommits calls;
                             CommitFileSystem* previous = CommitFileSystem::replace(&calls);
                             saveOrFail(state, project, unsynced, nullptr);
                             CommitFileSystem::replace(previous);
                           }},
                          [saved, replaced, plain, unsynced] {
                            fs::remove_all(saved);
                            fs::remove_all(replaced);
                            fs::remove_all(plain);
                            fs::remove_all(unsynced);
                          }};
      },
      settleScratch);
}

// Adding n new elements to one array against appending them to a vector beside an index of their ids
// as a careful hand-written one keeps it (reserved, ids viewed where they are), and as the earlier
// baseline did (each id copied into an unreserved set).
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
                      {[items] {
                         std::vector<std::shared_ptr<ApplicationDataItem>> elements;
                         std::unordered_set<std::string_view> ids;
                         elements.reserve(items->size());
                         ids.reserve(items->size());
                         for (const auto& item : *items) {
                           if (ids.insert(item->id().str()).second) elements.push_back(item);
                         }
                         benchmark::DoNotOptimize(elements.size());
                       },
                       [items] {
                         std::vector<std::shared_ptr<ApplicationDataItem>> elements;
                         std::unordered_set<std::string> ids;
                         for (const auto& item : *items) {
                           if (ids.insert(item->id().str()).second) elements.push_back(item);
                         }
                         benchmark::DoNotOptimize(elements.size());
                       }},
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
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(folder)) {
    auto old = before.find(entry.path().filename());
    if (entry.path().extension() == ".json" &&
        (old == before.end() || old->second != entry.last_write_time()))
      written.push_back(entry.path().string());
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
    const fs::path replaced = freshFolder("replaced");
    const fs::path plain = freshFolder("plain");
    copyFolder(source, folder);
    auto root = std::make_shared<ApplicationData>();
    TrevalonMessages messages;
    if (!openArrayRoot(*root, folder, messages)) fail(state, "load failed", messages);
    for (const auto& item : makeItems(state.range(0), "added ")) root->getData().add(item);
    return PairedWork{[&, root, folder] { saveOrFail(state, *root, folder, &options); },
                      {[&, replaced] {
                         if (!plainWriteFiles(files, replaced, true)) state.SkipWithError("write failed");
                       },
                       [&, plain] {
                         if (!plainWriteFiles(files, plain)) state.SkipWithError("write failed");
                       }},
                      [folder, replaced, plain] {
                        fs::remove_all(folder);
                        fs::remove_all(replaced);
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
                      {[&] {
                        CountingVisitor visitor;
                        visitObjectTree(project, visitor);
                        benchmark::DoNotOptimize(visitor.count());
                      }},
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
                      {[&state, separated] {
                        if (!separated->removeUnreferencedGeometries())
                          state.SkipWithError("nothing removed");
                      }},
                      nullptr};
  });
}

// ---- the run and its summary ----------------------------------------------------------------------

struct Case {
  PairedCase paired;
  void (*function)(benchmark::State&);
  int64_t small;  // the default sizes: small and ten times small; "--large" takes ten times each
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {{"BM_LoadSeparatedProject",
        "load separated project",
        {{"jsoncpp parse of its files, 1 thread, listed untimed", ""},
         {"jsoncpp list and parse of its files, 1 thread", ""},
         {"jsoncpp list and parse, the library's threads", "goal <= 2"}}},
       BM_LoadSeparatedProject,
       1000},
      {{"BM_LoadSeparatedProjectOnOneCpu",
        "load separated project, both on one CPU",
        {{"jsoncpp list and parse of its files, 1 thread", "goal <= 2"}}},
       BM_LoadSeparatedProjectOnOneCpu,
       1000},
      {{"BM_SaveSeparatedProject",
        "save separated project",
        {{"jsoncpp write of its files, renamed over", "goal <= 1.15"},
         {"jsoncpp write in place", ""},
         {"the same save without its syncs", "goal <= 1.15"}}},
       BM_SaveSeparatedProject,
       1000},
      {{"BM_AddToObjectArray",
        "add n elements to one array",
        {{"reserved vector and index of id views", "goal: linear"},
         {"vector and unreserved set of id copies", ""}}},
       BM_AddToObjectArray,
       1000},
      {{"BM_LoadSingleFileArray",
        "load single-file project, one array of n",
        {{"jsoncpp parse of project.json", "goal <= 2.5"}}},
       BM_LoadSingleFileArray,
       1000},
      {{"BM_IncrementalSave",
        "incremental save of n added to n",
        {{"jsoncpp write of its files, renamed over", "goal: linear"}, {"jsoncpp write in place", ""}}},
       BM_IncrementalSave,
       1000},
      {{"BM_AllObjectIdsVisitor", "ids visitor", {{"counting walk", "goal: linear"}}},
       BM_AllObjectIdsVisitor,
       1000},
      {{"BM_RemoveUnreferencedGeometries",
        "unreferenced geometries, single file",
        {{"the separated layout", "goal <= 2"}}},
       BM_RemoveUnreferencedGeometries,
       200},
  };
  return all;
}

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
  std::vector<PairedCase> paired;
  std::map<std::string, int64_t> smallSizes;
  for (const Case& c : cases()) {
    benchmark::RegisterBenchmark(c.paired.name, c.function)
        ->Arg(c.small * scale)
        ->Arg(c.small * scale * 10)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseManualTime()
        ->MeasureProcessCPUTime();
    paired.push_back(c.paired);
    smallSizes[c.paired.name] = c.small * scale;
  }
  PairedReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printSummary(paired);
  reporter.printScaling(paired, smallSizes);
  benchmark::Shutdown();
  std::error_code error;
  fs::remove_all(scratchRoot(), error);
  return 0;
}
