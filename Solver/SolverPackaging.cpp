// Packing what the solver left in the work folder into the solve folder's archives ("volume.zip" with
// the solver's files and mesh folder, "geometry.zip" with the data-model result files), moving the result
// files out after success, and the outcome paths for the finalizer.
#include <system_error>
#include <vector>

#include "Solver/Analytics.h"
#include "Solver/PathExists.h"
#include "Solver/Solver.h"
#include "diagnostics/Log.h"
#include "package/ZipFile.h"

namespace ORVELKASTOSolver {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kUnknownSize = static_cast<std::uint64_t>(-1);

fs::path existingOrEmpty(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) ? path : fs::path();
}

// Removes an archive of an earlier solve; a failure throws the file-system error "remove".
void removeOldArchive(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) throw fs::filesystem_error("remove", path, ec);
}

}  // namespace

fs::path Solver::volumeZipPath() const { return solveFolder_ / "volume.zip"; }
fs::path Solver::geometryZipPath() const { return solveFolder_ / "geometry.zip"; }
fs::path Solver::trvResultsFolder(const fs::path& workFolder) { return workFolder / "trvResults"; }

fs::path Solver::volumeZipIfExists() const {
  return volumeZipWritten_ ? existingOrEmpty(volumeZipPath()) : fs::path();
}
fs::path Solver::geometryZipIfExists() const {
  return geometryZipWritten_ ? existingOrEmpty(geometryZipPath()) : fs::path();
}
fs::path Solver::truvoOutputIfExists() const {
  return truvoOutputWritten_ ? existingOrEmpty(truvoOutputPath()) : fs::path();
}
// Only this solve writes the message file once the earlier one is gone.
fs::path Solver::messageFileIfExists() const {
  return earlierOutputsRemoved_ ? existingOrEmpty(messageFile_.path()) : fs::path();
}

void Solver::recordArchiveSize(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    Analytics::instance().setUploadedResultSize(kUnknownSize);
    log(9) << "File size for volume results failed!" << std::endl;
  } else {
    Analytics::instance().setUploadedResultSize(size);
  }
}

void Solver::copyTruvoResultsIntoVolumeZip(const fs::path& path, const TRUVOExecutor::OutputFiles& outputs,
                                           bool all) {
  log(1) << "Copying TRUVO results into volume.zip" << std::endl;
  removeOldArchive(path);
  ZipFile zip;
  zip.open(path, ZipFile::Create);

  std::vector<ZipFile::FilePair> pairs;
  for (const auto& [known, file] : outputs.files)
    pairs.push_back({file.actualName.wstring(), known.wstring()});

  const ZipFile::FileFilter filter = [&outputs, all](const ZipFile::FilePair& pair) {
    if (all) return true;
    const auto entry = outputs.files.find(fs::path(pair.nameInZip));
    if (entry != outputs.files.end() && entry->second.knownName.wstring() == pair.nameInZip) {
      return entry->second.flag != TRUVOExecutor::kPackedAfterSuccessOnly;
    }
    // A file inside the mesh folder: the result files of a failed solve stay out.
    const fs::path name(pair.nameInZip);
    return name.extension() != ".res_light" && name.filename() != "resultManifest.xml";
  };
  zip.addFiles(outputs.workFolder, pairs, filter);
  zip.close();
  volumeZipWritten_ = true;
  recordArchiveSize(path);
}

void Solver::copyTrevalonResultsIntoGeometryZip(const fs::path& path,
                                                const TRUVOExecutor::OutputFiles& listing) {
  log(1) << "Copying TDM results into geometry.zip" << std::endl;
  removeOldArchive(path);
  ZipFile zip;
  zip.open(path, ZipFile::Create);

  std::vector<ZipFile::FilePair> pairs;
  for (const auto& [known, file] : listing.files) {
    pairs.push_back({file.actualName.wstring(), file.actualName.filename().wstring()});
  }
  const ZipFile::FileFilter filter = [](const ZipFile::FilePair& pair) {
    return fs::path(pair.nameInZip).extension() == ".trv";
  };
  zip.addFiles(listing.workFolder, pairs, filter);
  zip.close();
  geometryZipWritten_ = true;
  recordArchiveSize(path);
}

void Solver::packResults(const TRUVOExecutor& initialExecutor, const TRUVOExecutor::OutputFiles& finalOutputs,
                         bool result) {
  const std::string saved = errorMessage_;
  errorMessageStream() << "An error occurred packaging the results.";
  Analytics& analytics = Analytics::instance();
  const AnalyticsFailurePhase savedPhase = analytics.failurePhase();
  analytics.setFailurePhase(AnalyticsFailurePhase::resultsPackaging);

  if (const std::optional<TRUVOExecutor::OutputFiles> listing = initialExecutor.trvResultFiles()) {
    copyTrevalonResultsIntoGeometryZip(geometryZipPath(), *listing);
  }

  const fs::path trvResults = trvResultsFolder(studyFolder_);
  // A link there leads out of the work folder: nothing is moved out of it.
  if (result && isFolderNoFollow(trvResults)) {
    // Listed first: moving entries out while the folder is being read could skip some.
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(trvResults))
      entries.push_back(entry.path());
    std::uint64_t total = 0;
    for (const fs::path& entry : entries) {
      std::error_code ec;
      const std::uintmax_t size = fs::file_size(entry, ec);
      if (ec) {
        log(9) << "File size for Trevalon results failed!" << std::endl;
      } else {
        total += size;
      }
      fs::rename(entry, solveFolder_ / entry.filename(), ec);
      if (ec) log(9) << "Rename failed!" << std::endl;
    }
    analytics.setTrevalonUploadedResultSize(total);
  }

  copyTruvoResultsIntoVolumeZip(volumeZipPath(), finalOutputs, result);

  errorMessage_ = saved;
  analytics.setFailurePhase(savedPhase);
}

void Solver::packFailedPhase(const TRUVOExecutor& executor) {
  if (const std::optional<TRUVOExecutor::OutputFiles> outputs =
          executor.collectOutputFiles(TRUVOExecutor::kVolumeMesh)) {
    copyTruvoResultsIntoVolumeZip(volumeZipPath(), *outputs, false);
  }
  if (const std::optional<TRUVOExecutor::OutputFiles> listing = executor.trvResultFiles()) {
    copyTrevalonResultsIntoGeometryZip(geometryZipPath(), *listing);
  }
}

}  // namespace ORVELKASTOSolver
