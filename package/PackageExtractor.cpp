// Each stage sets a context text; whatever leaves the body becomes "<context> --> <cause>". Paths from the
// manifest and from nested archives are resolved lexically below the working folder and written through
// `ZipFile::extractInside`, which follows no link; a target that would leave its folder, and an entry
// that records a symbolic link, fail their step as if the entry were missing. After 7-Zip has run, what
// it left in the model folder is checked the same way.
//
// The model folders, model files and study files are checked here in stage order and queued; the queue
// writes them on several threads. Whatever fails, the steps queued before it run first, and the first
// failure in stage order is the one reported, with the context of its stage: the outcome of writing one
// entry after the other.
#include "package/PackageExtractor.h"

#include <json/value.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "diagnostics/AvailableMemory.h"
#include "diagnostics/SafeFile.h"
#include "diagnostics/TempDirectory.h"
#include "diagnostics/TextConversion.h"
#include "diagnostics/Uuid.h"
#include "package/ZipExtractionQueue.h"
#include "package/ZipFile.h"
#include "package/ZipWriteBudget.h"
#include "process/PosixCompat.h"
#include "process/ProcessExecutor.h"

namespace ORVELKASTOSolver {

namespace fs = std::filesystem;

namespace {

const char* const kManifestStage = "Error processing ORVELKASTO file for manifest";
const char* const kCleanUpStage = "Error cleaning up working folder";
const char* const kCreateStage = "Error creating working folder";
const char* const kManifestExtractStage = "Error extracting the manifest";
const char* const kModelFolderStage = "Error creating a working model folder";
const char* const kModelFileStage = "Failed to extract a working model file";
const char* const kStudyFileStage = "Failed to extract a study file";
const char* const kNestedZipStage = "Failed to extract a model SAT/KMF file";
const char* const kNestedCleanUpStage = "Unable to clean up model file after extraction";

const char* const kMissingManifest = "The package is missing a manifest";
const char* const kUnparsableManifest = "Failed to parse the manifest";
const char* const kStudyNotFound = "Failed to find selected study in the manifest";
const char* const kNoSevenZip = ".7z needs to be extracted but there is no suitable 7-zip executable.";
const char* const kSevenZipMissing =
    ".7z needs to be extracted but the designated 7-zip executable is not found.";
const char* const kSevenZipFailed = "Failed to convert model file line endings!";
const char* const kNothingExtracted = "No working model files were extracted.";

// The 7-Zip console program looked for beside the host executable.
const char* const kSevenZipName = "7za";

constexpr std::uint64_t kMaxBytes = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kBudgetRatio = 100;
constexpr std::uint64_t kBudgetFloor = std::uint64_t{256} << 20;
// Study files of ordinary size need no look at the machine's memory.
constexpr std::uint64_t kAlwaysLoadable = std::uint64_t{64} << 20;

// `text` as a path below a folder, lexically normalised; empty for the folder itself. Nothing when it is
// absolute, climbs out with "..", or holds a NUL.
std::optional<fs::path> below(const fs::path& text) {
  // A NUL ends the name the system sees: "..\0x" is no ".." to the lexical rules, but ".." to the system.
  if (text.native().find('\0') != std::string::npos) return std::nullopt;
  if (text.has_root_name() || text.has_root_directory()) return std::nullopt;
  fs::path normal = text.lexically_normal();
  if (!normal.empty() && *normal.begin() == "..") return std::nullopt;
  if (normal == ".") return fs::path();
  return normal;
}

// Like `below`, for a file: it must name something strictly inside the folder.
std::optional<fs::path> fileBelow(const fs::path& text) {
  std::optional<fs::path> relative = below(text);
  if (!relative || relative->empty() || !relative->has_filename()) return std::nullopt;
  return relative;
}

// Entry names are the manifest's texts joined as paths are.
std::wstring entryName(const std::string& folder, const std::string& file) {
  return toWide((fs::path(folder) / file).string(), InvalidText::replace);
}

std::size_t countRegularFiles(const fs::path& folder, const fs::path& leftOut) {
  std::size_t count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() != leftOut.filename() &&
        entry.symlink_status().type() == fs::file_type::regular) {
      ++count;
    }
  }
  return count;
}

// Whether an entry of a nested model archive is unpacked (7-Zip is given the same patterns).
bool isModelPart(const fs::path& name) {
  const fs::path extension = name.filename().extension();
  return extension == ".kmf" || extension == ".sat" || extension == ".json";
}

// The bytes of the regular files below `folder`, links not followed; what cannot be listed counts 0.
std::uint64_t bytesBelow(const fs::path& folder) {
  std::uint64_t bytes = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code ignored;
    if (it->symlink_status(ignored).type() == fs::file_type::regular) {
      const std::uintmax_t size = it->file_size(ignored);
      if (!ignored) bytes += size;
    }
  }
  return bytes;
}

// Removes what a nested archive must not leave: links (symbolic, or hard links that share a file with
// another place) and anything that is neither a file nor a folder. True when something was removed.
bool removeLinks(const fs::path& folder) {
  bool removed = false;
  std::vector<fs::path> doomed;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const fs::file_status status = it->symlink_status();
    if (status.type() == fs::file_type::directory) continue;
    if (status.type() == fs::file_type::regular && it->hard_link_count() == 1) continue;
    doomed.push_back(it->path());
  }
  for (const fs::path& path : doomed) {
    fs::remove(path);
    removed = true;
  }
  return removed;
}

}  // namespace

PackageExtractor::Options::Options() : studyUuid_(nilUuid()) {}

PackageExtractor::Options& PackageExtractor::Options::manifestOnly() {
  manifestOnly_ = true;
  return *this;
}

PackageExtractor::Options& PackageExtractor::Options::keepWorkingFolder() {
  keepWorkingFolder_ = true;
  return *this;
}

PackageExtractor::Options& PackageExtractor::Options::unpackModelArchives() {
  unpackModelArchives_ = true;
  return *this;
}

PackageExtractor::Options& PackageExtractor::Options::studyUuid(const std::string& uuid) {
  studyUuid_ = uuid;
  return *this;
}

PackageExtractor::Options& PackageExtractor::Options::sevenZipPath(const fs::path& path) {
  sevenZipPath_ = path;
  return *this;
}

PackageExtractor::Options& PackageExtractor::Options::writeBudget(std::uint64_t bytes) {
  writeBudget_ = bytes;
  return *this;
}

PackageExtractor::Options& PackageExtractor::Options::stopWhen(std::function<bool()> stop) {
  stopWhen_ = std::move(stop);
  return *this;
}

std::uint64_t PackageExtractor::Options::defaultWriteBudget(std::uint64_t packageSize) {
  if (packageSize > kMaxBytes / kBudgetRatio) return kMaxBytes;
  return std::max(kBudgetFloor, packageSize * kBudgetRatio);
}

fs::path PackageExtractor::Options::sevenZipExecutable() const {
  if (!sevenZipPath_.empty()) return sevenZipPath_;
  const fs::path host = PosixCompat::executablePath();
  if (host.empty()) return fs::path();
  const fs::path candidate = host.parent_path() / kSevenZipName;
  std::error_code error;
  const fs::file_status status = fs::status(candidate, error);
  if (error && error != std::errc::no_such_file_or_directory)
    throw fs::filesystem_error("exists", candidate, error);
  return fs::exists(status) ? candidate : fs::path();
}

std::uint64_t PackageExtractor::manifestLimit(std::uint64_t entries) {
  return std::max(kManifestLimit, std::min(entries, kMaxBytes >> 10) << 10);
}

PackageExtractor::PackageExtractor(const fs::path& workingFolder)
    : workingFolder_(workingFolder.empty() ? temporaryDirectoryPath() / generateUuid() : workingFolder) {}

namespace {

// Writes what is queued; a failed step's stage becomes the context and its cause is thrown.
void runQueued(ZipExtractionQueue& queue, std::string& context) {
  if (std::optional<ZipExtractionQueue::Failure> failure = queue.run()) {
    context = failure->label;
    std::rethrow_exception(failure->error);
  }
}

}  // namespace

void PackageExtractor::extract(const fs::path& package, const Options& options) {
  std::string context = kManifestStage;
  ZipFile zip;
  // Before the queue, which draws on it until it is gone.
  std::optional<ZipWriteBudget> budget;
  ZipExtractionQueue queue(zip, workingFolder_);
  try {
    zip.open(package, ZipFile::ReadOnly);
    if (!zip.find(toWide(PackageManifest::fileName()))) throw Exception(kMissingManifest);
    Json::Value document;
    if (!PackageManifest::parse(zip.readAll(manifestLimit(zip.entryCount())), document))
      throw Exception(kUnparsableManifest);
    manifest_.read(document);
    if (options.isManifestOnly()) {
      zip.close();
      return;
    }

    const PackageManifest::WorkingModel* selectedModel = nullptr;
    const PackageManifest::Study* selectedStudy = nullptr;
    if (options.getStudyUuid() != nilUuid()) {
      std::tie(selectedModel, selectedStudy) = manifest_.findStudy(options.getStudyUuid());
      if (selectedModel == nullptr) throw Exception(kStudyNotFound);
    }

    budget.emplace(options.getWriteBudget() != 0 ? options.getWriteBudget()
                                                 : Options::defaultWriteBudget(fs::file_size(package)),
                   options.getStopWhen());
    queue.limitWrites(&*budget);

    context = kCleanUpStage;
    const bool present = fs::exists(fs::symlink_status(workingFolder_));
    if (!options.isKeepWorkingFolder() && present) fs::remove_all(workingFolder_);
    context = kCreateStage;
    if (options.isKeepWorkingFolder() && present) {
      // The kept folder must be a folder, not a link to one elsewhere.
      ::close(SafeFile::openFolder(workingFolder_));
    } else {
      if (workingFolder_.has_parent_path()) fs::create_directories(workingFolder_.parent_path());
      // Owner only, and never a name that something else took meanwhile.
      SafeFile::makePrivateFolder(workingFolder_);
    }

    context = kManifestExtractStage;
    zip.extractInside(workingFolder_, PackageManifest::fileName(), &*budget);

    for (const PackageManifest::WorkingModel* model : manifest_.workingModels()) {
      if (selectedModel != nullptr && model != selectedModel) continue;
      extractModel(zip, queue, *budget, *model, selectedStudy, options, context);
    }
    runQueued(queue, context);
    zip.close();
  } catch (const std::exception& e) {
    // The steps still queued come before whatever failed here; when one of them fails, it failed first.
    try {
      runQueued(queue, context);
    } catch (const std::exception& earlier) {
      throw Exception(context, earlier);
    }
    throw Exception(context, e);
  }
}

// A step that finds nothing it may safely extract raises its own stage text as the cause.
void PackageExtractor::extractModel(ZipFile& zip, ZipExtractionQueue& queue, ZipWriteBudget& budget,
                                    const PackageManifest::WorkingModel& model,
                                    const PackageManifest::Study* selected, const Options& options,
                                    std::string& context) {
  context = kModelFolderStage;
  const std::optional<fs::path> folder = below(model.folder());
  if (!folder) throw Exception(context);
  queue.addFolder(kModelFolderStage, *folder);

  context = kModelFileStage;
  const std::optional<fs::path> modelFile = fileBelow(fs::path(model.folder()) / model.file());
  const std::wstring modelEntry = entryName(model.folder(), model.file());
  if (!modelFile || !zip.find(modelEntry) || zip.entryInfo().symbolicLink) throw Exception(context);
  queue.addEntry(kModelFileStage, modelEntry, *modelFile);
  if (options.isUnpackModelArchives()) {
    // Unpacking counts the files in the model folder, so nothing else may be written meanwhile.
    runQueued(queue, context);
    // A nested archive unpacks into its own folder (where a file text with a folder part put it).
    unpackModel(modelFile->parent_path(), *modelFile, options, budget, context);
  }

  // Each file once, in name order.
  std::vector<std::string> studyFiles;
  for (const PackageManifest::Study* study : model.studies()) {
    if (selected == nullptr || study == selected) studyFiles.push_back(study->file());
  }
  std::sort(studyFiles.begin(), studyFiles.end());
  studyFiles.erase(std::unique(studyFiles.begin(), studyFiles.end()), studyFiles.end());
  for (const std::string& file : studyFiles) {
    context = kStudyFileStage;
    const std::optional<fs::path> target = fileBelow(fs::path(model.folder()) / file);
    const std::wstring studyEntry = entryName(model.folder(), file);
    if (!target || !zip.find(studyEntry)) throw Exception(context);
    const ZipFile::EntryInfo info = zip.entryInfo();
    if (info.symbolicLink) throw Exception(context);
    // The solve loads the study file whole.
    if (info.size > kAlwaysLoadable) {
      const std::uint64_t memory = availableMemory();
      if (info.size > memory) {
        throw Exception("The study file " + toUtf8(studyEntry) + " holds " + std::to_string(info.size) +
                        " bytes, more than the " + std::to_string(memory) +
                        " bytes of memory available to load it");
      }
    }
    queue.addEntry(kStudyFileStage, zip.currentIndex(), info.size, *target);
  }
}

void PackageExtractor::unpackModel(const fs::path& folder, const fs::path& modelFile, const Options& options,
                                   ZipWriteBudget& budget, const std::string& context) {
  const fs::path modelFolder = workingFolder_ / folder;
  const fs::path archive = workingFolder_ / modelFile;
  const std::size_t before = countRegularFiles(modelFolder, archive);
  if (archive.extension() == ".7z") {
    const fs::path program = options.sevenZipExecutable();
    if (program.empty()) throw Exception(kNoSevenZip);
    if (!fs::exists(program)) throw Exception(kSevenZipMissing);
    const bool unpacked = unpackWith7Zip(modelFolder, archive, program, budget);
    // 7-Zip writes by its own rules, also when it fails half-way; keep nothing of it that a zip entry
    // could not have become here.
    const bool linksRemoved = removeLinks(modelFolder);
    if (!unpacked) throw Exception(kSevenZipFailed);
    if (linksRemoved) throw Exception(context);
  } else {
    unpackModelZip(folder, archive, budget);
  }
  if (countRegularFiles(modelFolder, archive) <= before) throw Exception(kNothingExtracted);
}

namespace {

std::string beyondBudget(const ZipWriteBudget& budget) {
  return "more than the package may still write (" + std::to_string(budget.left()) + " of " +
         std::to_string(budget.total()) + " bytes)";
}

// 7-Zip unpacks a zip archive whatever its name, so one that arrives as a .7z file gets the zip route's
// checks before 7-Zip sees it: the layout check of opening it, and the declared sizes of the entries
// 7-Zip will write against the budget.
void checkZipFor7Zip(const fs::path& archive, const ZipWriteBudget& budget) {
  {
    std::ifstream in(archive, std::ios::binary);
    char signature[2] = {};
    if (!in.read(signature, sizeof signature) || signature[0] != 'P' || signature[1] != 'K') return;
  }
  ZipFile zip;
  zip.open(archive, ZipFile::ReadOnly);
  std::uint64_t declared = 0;
  // An archive without entries is 7-Zip's to find empty, as it finds any other without model files.
  zip.first();
  if (zip.entryCount() > 0) {
    do {
      const ZipFile::EntryInfo info = zip.entryInfo();
      if (isModelPart(fs::path(info.name))) declared += std::min(info.size, kMaxBytes - declared);
    } while (zip.next());
  }
  if (declared > budget.left()) {
    throw PackageExtractor::Exception("The model archive's entries hold " + std::to_string(declared) +
                                      " bytes, " + beyondBudget(budget));
  }
}

}  // namespace

bool PackageExtractor::unpackWith7Zip(const fs::path& modelFolder, const fs::path& archive,
                                      const fs::path& program, ZipWriteBudget& budget) {
  checkZipFor7Zip(archive, budget);
  ProcessExecutor::Options launch;
  launch.setProgram(toNativePath(program.generic_string()));
  for (const char* argument : {"x", "-i!*.kmf", "-i!*.sat", "-i!*.json"}) launch.addArgument(argument);
  // An absolute path cannot be taken for a switch ("-...") or a list file ("@...").
  launch.addArgument(toNativePath(fs::absolute(archive).generic_string()));
  launch.setOutputMode(ProcessExecutor::NullDevice);
  launch.setWorkingDirectory(modelFolder);
  ProcessExecutor sevenZip(launch);
  // What 7-Zip writes is measured in the folder while it runs: it is not known beforehand.
  const std::uint64_t before = bytesBelow(modelFolder);
  const auto written = [&] {
    const std::uint64_t now = bytesBelow(modelFolder);
    return now > before ? now - before : 0;
  };
  // The walk grows with what 7-Zip has written, so it is taken a few times a second, not at every poll.
  bool overBudget = false;
  auto measureAt = std::chrono::steady_clock::now();
  const auto stop = [&] {
    const auto now = std::chrono::steady_clock::now();
    if (now >= measureAt) {
      overBudget = written() > budget.left();
      measureAt = now + std::chrono::milliseconds(250);
    }
    return overBudget || budget.stopRequested();
  };
  sevenZip.start();
  if (!sevenZip.join(stop)) {
    sevenZip.terminate();
    sevenZip.join();
    if (!overBudget) throw Exception("The extraction was canceled");
    throw Exception("7-Zip wrote " + beyondBudget(budget));
  }
  if (!budget.take(written())) throw Exception("7-Zip wrote " + beyondBudget(budget));
  return sevenZip.exitCode() == 0;
}

void PackageExtractor::unpackModelZip(const fs::path& folder, const fs::path& archive,
                                      ZipWriteBudget& budget) {
  std::string context = kNestedZipStage;
  try {
    ZipFile zip;
    zip.open(archive, ZipFile::ReadOnly);
    zip.first();
    do {
      const ZipFile::EntryInfo info = zip.entryInfo();
      const fs::path name(info.name);
      if (!isModelPart(name)) continue;
      const std::optional<fs::path> target = fileBelow(name);
      if (!target || info.symbolicLink) throw Exception(context);
      zip.extractInside(workingFolder_, folder / *target, &budget);
    } while (zip.next());
    context = kNestedCleanUpStage;
    zip.close();
    fs::remove(archive);
  } catch (const std::exception& e) {
    throw Exception(context, e);
  }
}

}  // namespace ORVELKASTOSolver
