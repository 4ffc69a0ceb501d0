// Turns a package file (a zip archive with "manifest.json") into a working folder that a solve can open:
// reads and validates the manifest, writes it into the folder, and extracts each selected working model
// into its own folder with the study files that belong to it, unpacking a model that arrives as a nested
// zip or 7z archive. Nothing an archive or the manifest names can land outside the working folder or be
// created as a link. Every failure leaves `extract` as one `Exception` that names the failed stage.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include "diagnostics/TextException.h"
#include "package/PackageManifest.h"

namespace ORVELKASTOSolver {

class ZipExtractionQueue;
class ZipFile;
class ZipWriteBudget;

class PackageExtractor {
 public:
  class Exception : public TextException {
   public:
    using TextException::TextException;
    // "<text> [<number>]".
    Exception(const std::string& text, int number)
        : TextException(text + " [" + std::to_string(number) + "]") {}
    // "<text> --> <inner.what()>".
    Exception(const std::string& text, const std::exception& inner)
        : TextException(text + " --> " + inner.what()) {}
  };

  // What `extract` does; chained setters turn each choice on.
  class Options {
   public:
    // Everything off, every study (the nil UUID), the default 7-Zip program.
    Options();
    // Stop after reading and validating the manifest; nothing is written.
    Options& manifestOnly();
    // Keep a working folder that already exists instead of removing it first.
    Options& keepWorkingFolder();
    // Unpack each extracted working-model file as a nested archive.
    Options& unpackModelArchives();
    // Extract only this study and its working model; the nil UUID means everything.
    Options& studyUuid(const std::string& uuid);
    // The 7-Zip program to run; empty means the one beside the host executable.
    Options& sevenZipPath(const std::filesystem::path& path);
    // What the extraction may write in all, nested archives included; 0 (the default) means
    // `defaultWriteBudget` of the package's size.
    Options& writeBudget(std::uint64_t bytes);
    // Asked before each entry is written, between its chunks and while 7-Zip runs; true ends the
    // extraction with a failure.
    // Called on the extraction's threads; may be empty (the default).
    Options& stopWhen(std::function<bool()> stop);

    bool isManifestOnly() const { return manifestOnly_; }
    bool isKeepWorkingFolder() const { return keepWorkingFolder_; }
    bool isUnpackModelArchives() const { return unpackModelArchives_; }
    const std::string& getStudyUuid() const { return studyUuid_; }
    const std::filesystem::path& getSevenZipPath() const { return sevenZipPath_; }
    std::uint64_t getWriteBudget() const { return writeBudget_; }
    const std::function<bool()>& getStopWhen() const { return stopWhen_; }

    // A hundred times the package's size, and never less than 256 MiB: far above what real models and
    // studies inflate to, far below what a crafted archive of that size can.
    static std::uint64_t defaultWriteBudget(std::uint64_t packageSize);

    // The 7-Zip program to run: the override when set, else "7za" beside the host executable when
    // something is there, else an empty path. Throws std::filesystem::filesystem_error ("exists") when
    // the existence test itself fails.
    std::filesystem::path sevenZipExecutable() const;

   private:
    bool manifestOnly_ = false;
    bool keepWorkingFolder_ = false;
    bool unpackModelArchives_ = false;
    std::string studyUuid_;
    std::filesystem::path sevenZipPath_;
    std::uint64_t writeBudget_ = 0;
    std::function<bool()> stopWhen_;
  };

  // Keeps `workingFolder`; an empty one becomes the system's temporary folder joined with a new UUID.
  // Nothing is created on disk. Throws std::filesystem::filesystem_error when there is no temporary
  // folder.
  explicit PackageExtractor(const std::filesystem::path& workingFolder);

  // Reads the manifest of `package` and, unless the options say manifest only, recreates the working
  // folder and extracts the selection into it. Throws `Exception` "<stage> --> <cause>" for the first
  // failure in stage order; files already extracted then stay. One calling thread at a time; entries are
  // written on a few threads of its own, all ended when it returns. The 7-Zip child is waited for
  // without a time limit, but not past the write budget or a stop request.
  //
  // Bounds against crafted packages, each failing with a cause that names the entry: a manifest larger
  // than `manifestLimit` of the package's entry count; a study file larger than the memory available to load
  // it; archives (the package and nested zip archives, also those 7-Zip would unpack) whose entries share
  // their data; an entry that inflates beyond the size it declares; and more written in all than the write
  // budget.
  void extract(const std::filesystem::path& package, const Options& options);

  // Far above any real manifest of a package with up to a few thousand entries.
  static constexpr std::uint64_t kManifestLimit = std::uint64_t{4} << 20;
  // What the manifest of a package of `entries` entries may hold: `kManifestLimit`, or 1 KiB for each
  // entry when that is more (each listed study file is an entry, and its record takes a few hundred
  // bytes). A crafted manifest thus inflates to no more than a small multiple of the package's
  // central directory, which holds at least 46 bytes per entry.
  static std::uint64_t manifestLimit(std::uint64_t entries);

  // The manifest of the last successful read (defaults before the first).
  const PackageManifest& manifest() const { return manifest_; }
  const std::filesystem::path& workingFolder() const { return workingFolder_; }

 private:
  void extractModel(ZipFile& zip, ZipExtractionQueue& queue, ZipWriteBudget& budget,
                    const PackageManifest::WorkingModel& model, const PackageManifest::Study* selected,
                    const Options& options, std::string& context);
  void unpackModel(const std::filesystem::path& folder, const std::filesystem::path& modelFile,
                   const Options& options, ZipWriteBudget& budget, const std::string& context);
  // Runs 7-Zip on `archive` in `modelFolder`; true when it exited with 0. What it writes is taken from
  // the budget; past the budget, or on a stop request, it is ended and this throws.
  bool unpackWith7Zip(const std::filesystem::path& modelFolder, const std::filesystem::path& archive,
                      const std::filesystem::path& program, ZipWriteBudget& budget);
  void unpackModelZip(const std::filesystem::path& folder, const std::filesystem::path& archive,
                      ZipWriteBudget& budget);

  std::filesystem::path workingFolder_;
  PackageManifest manifest_;
};

}  // namespace ORVELKASTOSolver
