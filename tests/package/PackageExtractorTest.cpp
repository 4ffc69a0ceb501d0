/*
 * Exercises package extraction from end to end: a test builds a zip in its own temporary folder,
 * runs an extractor on it, then checks the error text and the files left on disk. The helper
 * struct pairs a manifest with archive entries, which a test puts out of step to provoke a
 * failure. The fixtures build on one another: the base one owns the folders, the next wraps a
 * nested model archive, and the last makes real 7z archives through a shell. Error texts are
 * compared as "stage --> cause", so rewording a message in the extractor breaks these tests.
 */
#include "package/PackageExtractor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/writer.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>

#include "diagnostics/Uuid.h"
#include "package/ZipFile.h"
#include "tests/package/ZipBuilder.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;
using orvtest::readFile;
using orvtest::TempFolder;
using orvtest::writeFile;
using orvtest::ZipEntry;
using testing::ElementsAre;
using testing::StartsWith;

// The path comes from a macro. It is used in two ways: as the extractor's 7-Zip override, and
// pasted unquoted into the shell commands that build test archives, so it must hold no spaces.
const char* const kSevenZip = ORV_SEVEN_ZIP;

// Every file and link below `folder`, relative, sorted; links marked with " -> link".
std::vector<std::string> tree(const fs::path& folder) {
  // A folder that does not exist gives an empty list, just like an empty one. Tests for which the
  // difference matters check fs::exists as well.
  std::vector<std::string> found;
  if (!fs::exists(folder)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Real directories are left out, so an empty folder does not show up in a comparison. The
    // second condition is needed because is_directory() follows links: without it, a link to a
    // directory would be dropped here and go unnoticed.
    if (entry.is_directory() && !entry.is_symlink()) continue;
    found.push_back(entry.path().lexically_relative(folder).string() +
                    (entry.is_symlink() ? " -> link" : ""));
  }
  // Directory iteration has no defined order, while the callers compare with fixed lists. The
  // order is by bytes: "s1.json" comes before "shared.json" because '1' is less than 'h', and
  // capitals come before small letters.
  std::sort(found.begin(), found.end());
  return found;
}

// Both the archive writer and the expected values use this text, so a manifest extracted to disk
// can be compared byte for byte with what was packed.
std::string manifestText(const PackageManifest& manifest) {
  Json::Value document;
  manifest.toJson(document);
  return Json::writeString(Json::StreamWriterBuilder(), document);
}

// A package with two working models: "m1" in models/one with three studies (two share a file) and "m2" in
// "two" with one study. Tests change the manifest or the entries before writing it.
struct Package {
  // Turned into JSON only when the package is written, so changes count up to that moment. Nothing
  // ties it to the entries: renaming a file here without renaming its entry gives a package whose
  // manifest names a file it does not hold.
  PackageManifest manifest;
  // The manifest is not among these; the write methods put it in front. A test that needs a
  // different manifest.json has to build its archive directly.
  std::vector<ZipEntry> entries;

  Package() {
    manifest.setProducer("Tests");
    auto& one = manifest.addWorkingModel("m1", PackageManifest::PidScheme::global);
    one.setFolder("models/one");
    one.setFile("part.sat");
    one.setName("One");
    // Studies s2 and s3 name the same file on purpose, so three studies of this model need just
    // two study entries in the archive.
    for (const auto& [uuid, file] : std::vector<std::pair<std::string, std::string>>{
             {"s1", "s1.json"}, {"s2", "shared.json"}, {"s3", "shared.json"}}) {
      auto& study = one.addStudy(uuid);
      study.setFile(file);
      study.setName("Study " + uuid);
      study.setType("StaticStress");
    }
    auto& two = manifest.addWorkingModel("m2", PackageManifest::PidScheme::global);
    two.setFolder("two");
    two.setFile("two.sat");
    two.setName("Two");
    two.addStudy("t1").setFile("t1.json");
    // Entry names are the model's folder joined with the file name from the manifest. One entry
    // uses bzip2, so that a plain package already covers a second compression method.
    entries = {{"models/one/part.sat", "solid one"},
               {"models/one/s1.json", "{\"s\": 1}"},
               {"models/one/shared.json", "{\"s\": 23}", ZipEntry::Method::bzip2},
               {"two/two.sat", "solid two"},
               {"two/t1.json", "{\"t\": 1}"}};
  }

  // Used both to change a model that exists ("m1", "m2") and to add a new one ("many"). It
  // therefore relies on addWorkingModel handing back the model already held under a known id
  // instead of adding a second one.
  PackageManifest::WorkingModel& model(const std::string& uuid) {
    return manifest.addWorkingModel(uuid, PackageManifest::PidScheme::global);
  }
  // Overwrites the whole entry, its name included, so it can also rename an entry or make it a
  // link. A name that matches nothing changes nothing and raises no error, so a misspelt name
  // leaves the package in its good state.
  void replace(const std::string& name, ZipEntry entry) {
    for (ZipEntry& e : entries) {
      if (e.name == name) e = entry;
    }
  }

  // Puts the manifest first, then the entries in their order. The path is returned so that a call
  // can stand directly as an argument of the extraction.
  fs::path write(const fs::path& path) const {
    std::vector<ZipEntry> all = {{"manifest.json", manifestText(manifest)}};
    all.insert(all.end(), entries.begin(), entries.end());
    orvtest::writeZip(path, all);
    return path;
  }

  // The same entries stored, written by hand; those named in `declared` claim that size instead.
  fs::path writeStored(const fs::path& path, const std::map<std::string, std::uint64_t>& declared) const {
    std::vector<orvtest::StoredEntry> all = {{"manifest.json", manifestText(manifest), std::nullopt}};
    for (const ZipEntry& entry : entries) all.push_back({entry.name, entry.content, std::nullopt});
    // The manifest was added to the list before this loop, so `declared` can give a false size for
    // "manifest.json" too. The content itself stays as small as it was.
    for (orvtest::StoredEntry& entry : all) {
      if (const auto found = declared.find(entry.name); found != declared.end())
        entry.declaredSize = found->second;
    }
    writeFile(path, orvtest::storedZip(all));
    return path;
  }
};

// Base fixture: a fresh temporary folder for a test, and a working folder path inside it. Packages
// and decoy files go beside the working folder, so a file that escapes from it by one level still
// lands where tree(temp.path()) finds it.
class PackageExtractorTest : public testing::Test {
 protected:
  // Has to be declared before `work`, whose initializer uses it; members are initialized in the
  // order of their declaration.
  TempFolder temp{"extractor"};
  // Just a path: the folder is not created here, which lets tests check whether the extractor made
  // it.
  fs::path work = temp / "work";

  // Runs one extraction with a new extractor on the shared working folder and turns the outcome
  // into text. Success gives "(extracted)", so an unexpected success shows up as a readable
  // mismatch. Other exception types are not caught and fail the test.
  std::string extractError(const fs::path& package, const PackageExtractor::Options& options) {
    PackageExtractor extractor(work);
    try {
      extractor.extract(package, options);
    } catch (const PackageExtractor::Exception& e) {
      return e.what();
    }
    return "(extracted)";
  }
};

// The package holds deflate and bzip2 entries (shared.json).
TEST_F(PackageExtractorTest, EverythingIsExtractedWithoutASelection) {
  // Default options carry the nil study id, which stands for no selection: the five entries and
  // the manifest itself come out, six files in all.
  Package package;
  const fs::path file = package.write(temp / "p.orv");
  PackageExtractor extractor(work);
  extractor.extract(file, PackageExtractor::Options());
  EXPECT_THAT(tree(work), ElementsAre("manifest.json", "models/one/part.sat", "models/one/s1.json",
                                      "models/one/shared.json", "two/t1.json", "two/two.sat"));
  EXPECT_EQ(readFile(work / "manifest.json"), manifestText(package.manifest));
  EXPECT_EQ(readFile(work / "models/one/part.sat"), "solid one");
  EXPECT_EQ(readFile(work / "models/one/shared.json"), "{\"s\": 23}");
  EXPECT_EQ(extractor.manifest().producer(), "Tests");
  EXPECT_EQ(extractor.workingFolder(), work);
}

TEST_F(PackageExtractorTest, ASelectedStudyBringsOnlyItsModelAndFile) {
  const fs::path file = Package().write(temp / "p.orv");
  // One extractor serves three runs in a row, so state left from one selection would show up in
  // the next file list.
  PackageExtractor extractor(work);
  extractor.extract(file, PackageExtractor::Options().studyUuid("s3"));
  EXPECT_THAT(tree(work), ElementsAre("manifest.json", "models/one/part.sat", "models/one/shared.json"));
  extractor.extract(file, PackageExtractor::Options().studyUuid("t1"));
  // A new extraction starts from an empty folder.
  EXPECT_THAT(tree(work), ElementsAre("manifest.json", "two/t1.json", "two/two.sat"));
  // The kept folder still holds t1's files, and s1 adds its own model and study file. The
  // shared.json of the first run is absent because the second run, made without the keep option,
  // had emptied the folder.
  extractor.extract(file, PackageExtractor::Options().studyUuid("s1").keepWorkingFolder());
  EXPECT_THAT(tree(work), ElementsAre("manifest.json", "models/one/part.sat", "models/one/s1.json",
                                      "two/t1.json", "two/two.sat"));
}

// The working folder holds the user's model while the solve runs: only its owner may read it, and a name
// that something else took in the meantime is never used as it.
TEST_F(PackageExtractorTest, WorkingFolderIsPrivateAndNeverALinkPlantedUnderItsName) {
  const fs::path file = Package().write(temp / "p.orv");
  // With this mask a folder created with the usual mode would end up as 0777 & ~022 = 0755. The
  // 0700 expected below must therefore come from the extractor and not from a strict mask in the
  // environment.
  const mode_t previousMask = ::umask(022);
  PackageExtractor extractor(work);
  extractor.extract(file, PackageExtractor::Options().studyUuid("t1"));
  ::umask(previousMask);
  struct stat info {};
  // lstat does not follow links, so a link under the name would be reported as a link and not as
  // the folder it points to.
  ASSERT_EQ(::lstat(work.c_str(), &info), 0);
  // The mask 07777 takes in the set-id and sticky bits as well, so those have to be clear too.
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  // A link under the name: removed and replaced by a new folder, or refused when the folder is kept.
  fs::create_directories(temp / "elsewhere");
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "replaced");
    // Clears what the previous step left. On a symbolic link, remove_all deletes the link itself
    // and leaves its target alone.
    fs::remove_all(work);
    fs::create_directory_symlink(temp / "elsewhere", work);
    PackageExtractor::Options options = PackageExtractor::Options().studyUuid("t1");
    if (keep) options.keepWorkingFolder();
    EXPECT_EQ(extractError(file, options),
              keep ? "Error creating working folder --> filesystem error: open: Not a directory [" +
                         work.string() + "]"
                   : "(extracted)");
    EXPECT_TRUE(fs::is_empty(temp / "elsewhere"));
    // The refused case leaves the link where it was; the accepted case has put a real folder in
    // its place. The check before it shows that in neither case was anything written through the
    // link.
    EXPECT_EQ(fs::is_symlink(work), keep);
  }
}

TEST_F(PackageExtractorTest, ManifestOnlyWritesNothing) {
  const fs::path file = Package().write(temp / "p.orv");
  PackageExtractor extractor(work);
  // Unpacking is requested as well, to show that reading just the manifest takes precedence. The
  // working folder is not even created, yet the manifest is available from the extractor
  // afterwards.
  extractor.extract(file, PackageExtractor::Options().manifestOnly().unpackModelArchives());
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(extractor.manifest().workingModels().size(), 2u);
}

// The manifest of a package with tens of thousands of study files is larger than the fixed limit that
// suits a few thousand; it is read, and the package extracts.
TEST_F(PackageExtractorTest, TheManifestOfManyStudyFilesIsRead) {
  constexpr int kStudies = 32000;
  Package package;
  PackageManifest::WorkingModel& model = package.model("many");
  model.setFolder("many");
  model.setFile("many.sat");
  model.setName("Many");
  package.entries = {{"many/many.sat", "solid"}};
  // Ends up as the id of the last study added, the one selected for extraction.
  std::string last;
  for (int i = 0; i < kStudies; ++i) {
    const std::string file = "study-" + std::to_string(i) + ".json";
    last = generateUuid();
    PackageManifest::Study& study = model.addStudy(last);
    study.setFile(file);
    study.setName("Study " + std::to_string(i));
    study.setType("StaticStress");
    package.entries.push_back({"many/" + file, std::to_string(i), ZipEntry::Method::stored});
  }
  // Guards the purpose of the test: if the manifest text ever became shorter than the limit, the
  // extraction would succeed without touching the case it is meant to cover.
  ASSERT_GT(manifestText(package.manifest).size(), PackageExtractor::kManifestLimit);
  const fs::path file = package.write(temp / "many.orv");

  PackageExtractor extractor(work);
  // A selection is needed here. The entries were replaced above while the manifest still lists
  // "m1" and "m2", so extracting without one would fail on their missing files.
  extractor.extract(file, PackageExtractor::Options().studyUuid(last));
  // A study file holds its own index as text, so the last one must read "31999". That shows the
  // right entry was picked out of 32000.
  EXPECT_EQ(readFile(work / "many" / ("study-" + std::to_string(kStudies - 1) + ".json")),
            std::to_string(kStudies - 1));
}

// These failures arise while the manifest is read, before the working folder is created or
// emptied. The test covers both sides: an existing folder keeps its content, and an absent one
// stays absent.
TEST_F(PackageExtractorTest, ManifestFailuresLeaveTheWorkingFolderAlone) {
  Package package;
  // A complete, valid package. Its case fails because the study asked for is "S1" while the
  // manifest has "s1": ids are compared with regard to case.
  fs::path absentStudy = package.write(temp / "p.orv");
  Package noManifest;
  std::vector<ZipEntry> entries = noManifest.entries;
  // A manifest in a subfolder does not count; it has to be at the top of the archive under exactly
  // that name.
  entries.push_back({"sub/manifest.json", manifestText(noManifest.manifest)});
  orvtest::writeZip(temp / "nomanifest.orv", entries);
  orvtest::writeZip(temp / "badjson.orv", {{"manifest.json", "{\"name\": "}});
  orvtest::writeZip(temp / "nomodels.orv",
                    {{"manifest.json", R"({"name": "ORVELKASTO package manifest", "version": 1,
                                           "workingModelFormat": {"type": "NeutralACIS", "version": "7"}})"}});
  // Starts with the signature of a zip entry header, so the failure comes from the missing archive
  // structure and not from a look at the first bytes.
  writeFile(temp / "notzip.orv", "PK\x03\x04 but nothing else of an archive");

  const std::string stage = "Error processing ORVELKASTO file for manifest --> ";
  const std::vector<std::tuple<fs::path, std::string, std::string>> cases = {
      {absentStudy, "S1", stage + "Failed to find selected study in the manifest"},
      {temp / "nomanifest.orv", nilUuid(), stage + "The package is missing a manifest"},
      {temp / "badjson.orv", nilUuid(), stage + "Failed to parse the manifest"},
      {temp / "nomodels.orv", nilUuid(), stage + "Manifest is missing working models"},
      {temp / "notzip.orv", nilUuid(), stage + "Unable to open zip file: Not a zip archive"},
      {temp / "absent.orv", nilUuid(), stage + "Unable to open zip file: No such file"},
  };
  // The options below do not ask to keep the folder, so a run that got past the manifest would
  // have emptied it. The survival of this file therefore proves that the failure came first.
  writeFile(work / "earlier.txt", "kept");
  for (const auto& [file, study, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(extractError(file, PackageExtractor::Options().studyUuid(study)), text);
    EXPECT_THAT(tree(work), ElementsAre("earlier.txt"));
  }
  fs::remove_all(work);
  EXPECT_EQ(extractError(temp / "nomodels.orv", PackageExtractor::Options()),
            stage + "Manifest is missing working models");
  EXPECT_FALSE(fs::exists(work));
}

// The extractor has to replace its manifest only after the new one was read and accepted. Reading
// straight into the stored one would lose the producer "Tests" when the second package fails.
TEST_F(PackageExtractorTest, AFailedReadKeepsTheEarlierManifest) {
  const fs::path good = Package().write(temp / "p.orv");
  // Correct JSON with a name and nothing else, so parsing succeeds and the content is what gets
  // refused.
  orvtest::writeZip(temp / "bad.orv", {{"manifest.json", "{\"name\": \"ORVELKASTO package manifest\"}"}});
  PackageExtractor extractor(work);
  extractor.extract(good, PackageExtractor::Options().manifestOnly());
  EXPECT_THROW(extractor.extract(temp / "bad.orv", PackageExtractor::Options()), PackageExtractor::Exception);
  EXPECT_EQ(extractor.manifest().producer(), "Tests");
}

TEST_F(PackageExtractorTest, MissingEntriesRaiseTheirStage) {
  // A case gives the entry to replace, its replacement under another name, and the error. The
  // manifest keeps the old name, so the lookup finds nothing; the cause then repeats the text of
  // its stage.
  const std::vector<std::tuple<std::string, ZipEntry, std::string>> cases = {
      {"two/two.sat",
       {"two/other.sat", "x"},
       "Failed to extract a working model file --> Failed to extract a working model file"},
      {"two/t1.json", {"t1.json", "x"}, "Failed to extract a study file --> Failed to extract a study file"},
  };
  for (const auto& [name, replacement, text] : cases) {
    SCOPED_TRACE(name);
    Package package;
    package.replace(name, replacement);
    EXPECT_EQ(extractError(package.write(temp / "p.orv"), PackageExtractor::Options()), text);
  }
}

TEST_F(PackageExtractorTest, FileSystemFailuresNameTheirStage) {
  const fs::path file = Package().write(temp / "p.orv");
  // A regular file named "models" stands where the folder models/one needs a parent. The
  // extraction must keep the working folder, or it would clear this file away and succeed.
  writeFile(work / "models", "a file where the model folder goes");
  EXPECT_THAT(extractError(file, PackageExtractor::Options().keepWorkingFolder()),
              StartsWith("Error creating a working model folder --> "));
  writeFile(temp / "blocker", "a file where a parent folder goes");
  // The parent of this working folder is a regular file, so the folder cannot be made.
  // extractError() is of no use here because it works on the fixture's own folder, hence the try
  // block written out.
  PackageExtractor extractor(temp / "blocker" / "work");
  try {
    extractor.extract(file, PackageExtractor::Options());
    // Without this line the test would pass if the extraction raised nothing at all.
    ADD_FAILURE() << "extracted";
  } catch (const PackageExtractor::Exception& e) {
    EXPECT_THAT(e.what(), StartsWith("Error creating working folder --> "));
  }
}

// Small packages that would take gigabytes: each is refused before much is held or written, with a
// cause that names the entry.
TEST_F(PackageExtractorTest, BombsAreRefusedNamingTheEntry) {
  // The limit in the text is 4194304 bytes, which is 4 << 20. The blanks added below are 5 << 20 =
  // 5242880 bytes, so they exceed it on their own, whatever the length of the JSON in front.
  const std::string manifestTooLarge =
      "Error processing ORVELKASTO file for manifest --> Error reading the current zip file object: the "
      "entry "
      "\"manifest.json\" holds more than the 4194304 bytes it may have";
  Package blankTail;
  const fs::path blanks = blankTail.write(temp / "blanks.orv");
  {
    // Valid JSON, then 5 MiB of blanks: a parse would accept it.
    std::vector<ZipEntry> all = {
        {"manifest.json", manifestText(blankTail.manifest) + std::string(5 << 20, ' ')}};
    all.insert(all.end(), blankTail.entries.begin(), blankTail.entries.end());
    orvtest::writeZip(blanks, all);
  }
  // The same, declaring 10 bytes: what it inflates to counts.
  const fs::path lying = temp / "lying.orv";
  orvtest::writeZip(lying, {{"manifest.json", manifestText(Package().manifest) + std::string(5 << 20, ' ')}});
  // Changed in the finished file, so the compressed data still inflates to more than 5 MiB while
  // the archive claims 10 bytes. A check of the declared size alone would let it through.
  orvtest::setDeclaredSize(lying, "manifest.json", 10);
  writeFile(temp / "overlap.orv", orvtest::overlappingZip({"manifest.json", "models/one/part.sat"},
                                                          manifestText(Package().manifest), true));

  // The first two have real data that is too large, the third and the last two merely claim a
  // size, and the fourth lets two entries share data. 1 << 50 is the 1125899906842624 in the last
  // text; 4000000000 still fits in 32 bits.
  const struct {
    fs::path package;
    std::string cause;
  } cases[] = {
      {blanks, manifestTooLarge},
      {lying, manifestTooLarge},
      {Package().writeStored(temp / "declared.orv", {{"manifest.json", std::uint64_t{1} << 30}}),
       manifestTooLarge},
      {temp / "overlap.orv",
       "Error processing ORVELKASTO file for manifest --> Unable to open zip file: the data of the entries "
       "\"manifest.json\" and \"models/one/part.sat\" overlap"},
      {Package().writeStored(temp / "model.orv", {{"models/one/part.sat", 4000000000}}),
       "Failed to extract a working model file --> Error extracting object to file (1): the entry "
       "\"models/one/part.sat\" holds 4000000000 bytes, more than the archive may still write ("},
      {Package().writeStored(temp / "study.orv", {{"models/one/s1.json", std::uint64_t{1} << 50}}),
       "Failed to extract a study file --> The study file models/one/s1.json holds 1125899906842624 bytes, "
       "more than the "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package.filename().string());
    // Selecting s1 limits the run to model m1, where the false sizes are. Just the start is
    // compared, because the texts go on with an amount that is not fixed here.
    EXPECT_THAT(extractError(c.package, PackageExtractor::Options().studyUuid("s1")), StartsWith(c.cause));
  }
}

// A stop request ends the extraction between two chunks of an entry.
TEST_F(PackageExtractorTest, AStopRequestEndsTheExtraction) {
  const fs::path file = Package().write(temp / "p.orv");
  int asked = 0;
  // The first two questions are answered with no and the third with yes. The test does not fix
  // which stage is running by then, so it compares the end of the text.
  const std::string text =
      extractError(file, PackageExtractor::Options().stopWhen([&asked] { return ++asked > 2; }));
  EXPECT_THAT(text,
              testing::EndsWith("--> Error extracting object to file (1): the extraction was canceled"));
  EXPECT_FALSE(fs::exists(work / "two/t1.json"));
}

// Entries without data have no chunk to ask the stop request between: it is asked for each entry, in
// a nested archive and in the package (whose entries are written on several threads, so that the one
// that fails first may be any of those in flight).
TEST_F(PackageExtractorTest, AStopRequestEndsTheExtractionOfManyEmptyEntries) {
  // Far more entries than the stop needs, so a run that ignored the request would leave many more
  // files than the bound checked at the end.
  constexpr int kEntries = 20000;
  Package nested;
  std::vector<orvtest::StoredEntry> empty;
  for (int i = 0; i < kEntries; ++i) empty.push_back({"e" + std::to_string(i) + ".sat", "", std::nullopt});
  // The manifest's file name and the entry's name have to change together, since the entry is
  // looked up by the name the manifest gives.
  nested.model("m1").setFile("model.zip");
  nested.replace("models/one/part.sat", {"models/one/model.zip", orvtest::storedZip(empty)});
  Package studies;
  PackageManifest::WorkingModel& model = studies.model("m2");
  for (int i = 0; i < kEntries; ++i) {
    const std::string file = "e" + std::to_string(i) + ".json";
    model.addStudy("t-" + std::to_string(i)).setFile(file);
    studies.entries.push_back({"two/" + file, "", ZipEntry::Method::stored});
  }
  const std::string canceled = "Error extracting object to file (1): the extraction was canceled";
  // The nested case states both stages in full. The package case gives just the end, because the
  // entry that fails first, and so its stage, may differ from run to run.
  const struct {
    const char* name;
    fs::path package;
    PackageExtractor::Options options;
    fs::path folder;
    std::string cause;
  } cases[] = {
      {"nested archive", nested.write(temp / "nested.orv"),
       PackageExtractor::Options().studyUuid("s1").unpackModelArchives(), work / "models/one",
       "Failed to extract a working model file --> Failed to extract a model SAT/KMF file --> " + canceled},
      {"package", studies.write(temp / "studies.orv"), PackageExtractor::Options(), work / "two",
       " --> " + canceled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The stop is requested once the extraction has asked a few hundred times: well into the entries,
    // which a request asked only between chunks would never reach.
    auto asked = std::make_shared<std::atomic<int>>(0);
    PackageExtractor::Options options = c.options;
    // The counter is atomic because several threads may ask at once, and it is held by a shared
    // pointer so that copies of the callback count together. Questions 1 to 500 are answered with
    // no, number 501 and later with yes.
    options.stopWhen([asked] { return ++*asked > 500; });
    EXPECT_THAT(extractError(c.package, options), testing::EndsWith(c.cause));
    // The bound is loose on purpose: about 500 questions plus the entries in flight stay well
    // under 1000, while a run that did not stop would leave 20000 files.
    EXPECT_LT(tree(c.folder).size(), 1000u);
  }
}

TEST_F(PackageExtractorTest, DamagedModelEntryFailsItsChecksum) {
  Package package;
  package.replace("models/one/part.sat",
                  {"models/one/part.sat", std::string(5000, 'k'), ZipEntry::Method::stored});
  const fs::path file = package.write(temp / "p.orv");
  std::string bytes = readFile(file);
  // The run of 'k' is the start of the entry's data, which can be found in the file because the
  // entry is stored uncompressed. Changing byte 2000 of 5000 leaves the size and the structure
  // intact, so the checksum is what reveals it.
  bytes[bytes.find(std::string(100, 'k')) + 2000] = 'K';
  writeFile(file, bytes);
  EXPECT_EQ(extractError(file, PackageExtractor::Options()),
            "Failed to extract a working model file --> Error extracting object to file (1): CRC error");
  // The mismatch is known only after the last byte, when the file has already been written. It
  // must be removed again, not left behind looking complete.
  EXPECT_FALSE(fs::exists(work / "models/one/part.sat"));
}

// Many entries of every method and of sizes around the copy buffer's, in two models, some study texts
// naming one file twice: each file holds exactly its entry's bytes, the last named winning.
TEST_F(PackageExtractorTest, ManyEntriesAreExtractedByteIdentical) {
  Package package;
  // Expected content by path below the working folder, starting with the package's own five files.
  // The loop adds to it alongside the entries, so the two must be kept in step.
  std::map<std::string, std::string> expected = {{"models/one/part.sat", "solid one"},
                                                 {"models/one/s1.json", "{\"s\": 1}"},
                                                 {"models/one/shared.json", "{\"s\": 23}"},
                                                 {"two/two.sat", "solid two"},
                                                 {"two/t1.json", "{\"t\": 1}"}};
  // 65535, 65536 and 65537 lie just below, at and just above a 64 KiB boundary, where a copy loop
  // might lose or repeat a byte. The size 0 covers a file that has to be created although there is
  // nothing to write.
  const std::vector<std::size_t> sizes = {0, 1, 65535, 65536, 65537, 300, 7, 4096};
  const ZipEntry::Method methods[] = {ZipEntry::Method::deflate, ZipEntry::Method::stored,
                                      ZipEntry::Method::bzip2};
  // The fixed seed gives the same contents on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 400; ++i) {
    // The same remainder picks the model and the method: multiples of three go to "two" with
    // deflate, the others to models/one, stored or with bzip2. For i = 10 this gives
    // models/one/sub/study-10.json, stored, with 1048579 bytes.
    const bool one = i % 3 != 0;
    const std::string folder = one ? "models/one" : "two";
    const std::string file = (i % 5 == 0 ? "sub/" : "") + ("study-" + std::to_string(i) + ".json");
    std::string content(i == 10 ? (1u << 20) + 3 : sizes[i % sizes.size()], '\0');
    // Odd entries use the full byte range and hardly compress; even ones use 16 values and
    // compress well.
    for (char& c : content) c = static_cast<char>(random() % (i % 2 ? 256 : 16));
    package.model(one ? "m1" : "m2").addStudy("u" + std::to_string(1000 + i)).setFile(file);
    package.entries.push_back({folder + "/" + file, content, methods[i % 3]});
    expected[folder + "/" + file] = content;
  }
  // "x/../dup.json" comes after "dup.json" in byte order, and lands on the same file.
  package.model("m1").addStudy("v1").setFile("dup.json");
  package.model("m1").addStudy("v2").setFile("x/../dup.json");
  package.entries.push_back({"models/one/dup.json", "named first"});
  package.entries.push_back({"models/one/x/../dup.json", "named last"});
  // Both names lead to this path once ".." is resolved. With several threads at work, the result
  // must still be that of writing the two in order, so the content of the later name is expected.
  expected["models/one/dup.json"] = "named last";

  PackageExtractor extractor(work);
  extractor.extract(package.write(temp / "p.orv"), PackageExtractor::Options());
  std::vector<std::string> files;
  for (const auto& [name, content] : expected) {
    files.push_back(name);
    ASSERT_EQ(readFile(work / name), content) << name;
  }
  files.push_back("manifest.json");
  std::sort(files.begin(), files.end());
  // Comparing the whole list also shows that no extra file was left behind, such as a temporary
  // one.
  EXPECT_EQ(tree(work), files);
}

// Extraction runs on several threads, yet a failure late in a long list is reported as one thread would
// meet it first: a damaged model entry (detected only at its end) before a damaged study entry, a
// damaged study entry before a name that leaves the working folder, a refused name before a damaged
// entry after it. Nothing lands outside the working folder.
TEST_F(PackageExtractorTest, ALateBadEntryGivesTheFirstFailureInStageOrderAndNothingOutside) {
  const std::string modelStage = "Failed to extract a working model file";
  const std::string studyStage = "Failed to extract a study file";
  const std::string crc = "Error extracting object to file (1): CRC error";
  // Studies are given by their index from 0 to 299. Which one comes first decides the expected
  // text, so `text` has to be worked out again whenever an index changes.
  struct Case {
    bool damagedModel;
    int damagedStudy;  // -1: none
    int escapingStudy;
    std::string text;
  };
  // In the first case the model fails before any study counts. In the second, study 250 is damaged
  // and comes before the bad name at 290; in the third the two change places, so the refused name
  // wins. The last has a bad name alone, near the end of the list.
  const std::vector<Case> cases = {
      {true, 250, 290, modelStage + " --> " + crc},
      {false, 250, 290, studyStage + " --> " + crc},
      {false, 290, 250, studyStage + " --> " + studyStage},
      {false, -1, 299, studyStage + " --> " + studyStage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + ", damaged study " + std::to_string(c.damagedStudy));
    fs::remove_all(temp / "escape");
    // The model is given 4 MiB of stored data, so its damage shows up only after a long read,
    // while the small study entries could already have failed on other threads. The model's error
    // must win all the same.
    Package package;
    package.replace("models/one/part.sat",
                    {"models/one/part.sat", "MODEL-" + std::string(4 << 20, 'm'), ZipEntry::Method::stored});
    std::vector<std::string> before;  // the study files one thread extracts before the refused name
    for (int i = 0; i < 300; ++i) {
      char number[8];
      // Three digits with leading zeros make the order by name the same as the order by number:
      // without them "study-100" would sort before "study-99".
      std::snprintf(number, sizeof number, "%03d", i);
      // A name that climbs out, sorted where its number is.
      const std::string file = i == c.escapingStudy
                                   ? std::string("study-") + number + "/../../../../escape/x.json"
                                   : std::string("study-") + number + ".json";
      package.model("m1").addStudy(std::string("b") + number).setFile(file);
      // From models/one, the four ".." of the escaping name undo study-NNN, one, models and the
      // working folder in turn, which leads to escape/x.json beside the working folder.
      const std::string content = i == c.damagedStudy ? "STUDY-" + std::string(300, 's') : "study " + file;
      package.entries.push_back({"models/one/" + file, content, ZipEntry::Method::stored});
      if (i < c.escapingStudy) before.push_back("models/one/" + file);
    }
    const fs::path file = package.write(temp / "p.orv");
    // The marker text at the start of an entry's content tells the helper which one to damage. It
    // must not occur in other entries, and the entry must be stored, since compression would hide
    // it.
    if (c.damagedModel) orvtest::damageStoredEntry(file, "MODEL-");
    if (c.damagedStudy >= 0) orvtest::damageStoredEntry(file, "STUDY-");

    EXPECT_EQ(extractError(file, PackageExtractor::Options()), c.text);
    EXPECT_FALSE(fs::exists(temp / "escape"));
    EXPECT_THAT(tree(temp.path()), testing::Not(testing::Contains(testing::HasSubstr("escape"))));
    if (c.damagedModel) {
      // The damaged model was partly or wholly written before its checksum failed, so it has to be
      // gone afterwards.
      EXPECT_FALSE(fs::exists(work / "models/one/part.sat"));
    }
    // True for the third and fourth case, where the refused name comes first. In the other two,
    // how many studies were finished depends on the threads, so no exact list is expected.
    if (c.damagedStudy < 0 || c.damagedStudy > c.escapingStudy) {
      // Refused before anything after it was queued: exactly what came before is there.
      before.insert(before.end(),
                    {"manifest.json", "models/one/part.sat", "models/one/s1.json", "models/one/shared.json"});
      // The studies s1.json and shared.json belong to the list because they sort before "study-".
      // The files of "two" do not: the run ended in the first model.
      std::sort(before.begin(), before.end());
      EXPECT_EQ(tree(work), before);
    }
  }
}

TEST_F(PackageExtractorTest, NamesThatLeaveTheWorkingFolderAreRefused) {
  // The manifest's model folder, model file and study file, then the error. A refusal is expected
  // at the stage that first uses the bad name, so a bad folder fails before the files are looked
  // at.
  struct Case {
    std::string folder, file, studyFile, text;
  };
  const std::string folderStage = "Error creating a working model folder";
  const std::string modelStage = "Failed to extract a working model file";
  const std::string studyStage = "Failed to extract a study file";
  // Besides climbing and absolute names there are an empty one and "..", which name a folder and
  // not a file. The last three hold a NUL, hence the explicit lengths: "..\0" differs from ".." as
  // a string, but a system call stops at the NUL and would climb.
  const std::vector<Case> cases = {
      {"../escape", "part.sat", "s1.json", folderStage},
      {"a/../../escape", "part.sat", "s1.json", folderStage},
      {temp.path().string() + "/abs", "part.sat", "s1.json", folderStage},
      {"models/one", "../../../escape.sat", "s1.json", modelStage},
      {"models/one", temp.path().string() + "/abs.sat", "s1.json", modelStage},
      {"models/one", "", "s1.json", modelStage},
      {"models/one", "part.sat", "../../../escape.json", studyStage},
      {"models/one", "part.sat", "..", studyStage},
      {std::string("..\0x", 4), "part.sat", "s1.json", folderStage},
      {"models/one", std::string("..\0/..\0/escape.sat", 18), "s1.json", modelStage},
      {"models/one", "part.sat", std::string("..\0/..\0/escape.json", 19), studyStage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + " | " + c.file + " | " + c.studyFile);
    Package package;
    auto& model = package.model("m1");
    model.setFolder(c.folder);
    model.setFile(c.file);
    // Changes the file of the study that is there already; the other studies still name
    // shared.json.
    model.addStudy("s1").setFile(c.studyFile);
    // The archive holds entries under the joined names (as far as a stored name can hold them), so only
    // the refusal stops them.
    package.entries.clear();
    // Joining paths with "/" keeps just the right-hand side when that is absolute, so the absolute
    // cases get absolute entry names here.
    for (const auto& [name, content] : std::vector<std::pair<std::string, std::string>>{
             {(fs::path(c.folder) / c.file).string(), "solid"},
             {(fs::path(c.folder) / c.studyFile).string(), "study"},
             {"models/one/shared.json", "{}"}}) {
      // Cuts the name at its first NUL, the form an archive reader would meet.
      const std::string stored = name.c_str();
      // Cutting can make two names equal: with the folder "..\0x", both the model and the study
      // shorten to "..". The second is skipped, so the archive has no duplicate names that might
      // cause a different failure.
      if (std::none_of(package.entries.begin(), package.entries.end(),
                       [&](const ZipEntry& e) { return e.name == stored; })) {
        package.entries.push_back({stored, content});
      }
    }
    EXPECT_EQ(extractError(package.write(temp / "p.orv"), PackageExtractor::Options().studyUuid("s1")),
              c.text + " --> " + c.text);
    // Searches the whole temporary folder, since the climbing names would land beside the working
    // folder. The absolute names do not contain "escape" and are checked one by one below.
    EXPECT_THAT(tree(temp.path()), testing::Not(testing::Contains(testing::HasSubstr("escape"))));
    EXPECT_FALSE(fs::exists(temp / "abs"));
    EXPECT_FALSE(fs::exists(temp / "abs.sat"));
  }
}

TEST_F(PackageExtractorTest, InnerDotDotThatStaysInsideIsAllowed) {
  // The manifest's folder becomes "x/../two", and entries are added under that literal spelling.
  // The files must end up in plain "two", so a ".." is refused for where it leads and not for
  // being there.
  Package package;
  package.model("m2").setFolder("x/../two");
  package.entries.push_back({"x/../two/two.sat", "solid two"});
  package.entries.push_back({"x/../two/t1.json", "{}"});
  PackageExtractor extractor(work);
  extractor.extract(package.write(temp / "p.orv"), PackageExtractor::Options().studyUuid("t1"));
  EXPECT_THAT(tree(work), ElementsAre("manifest.json", "two/t1.json", "two/two.sat"));
}

TEST_F(PackageExtractorTest, SymbolicLinkEntriesAreNeverCreated) {
  writeFile(temp / "outside.txt", "outside");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"models/one/part.sat",
       "Failed to extract a working model file --> Failed to extract a working model file"},
      {"models/one/s1.json", "Failed to extract a study file --> Failed to extract a study file"},
  };
  // The last field of the replacement marks the entry as a symbolic link, and its content is the
  // target. Refusing it, instead of writing a plain file with the target as text, is what the
  // expected error shows.
  for (const auto& [entry, text] : cases) {
    SCOPED_TRACE(entry);
    Package package;
    package.replace(entry, {entry, (temp / "outside.txt").string(), ZipEntry::Method::stored, true});
    EXPECT_EQ(extractError(package.write(temp / "p.orv"), PackageExtractor::Options().studyUuid("s1")), text);
    for (const std::string& found : tree(work)) EXPECT_THAT(found, testing::Not(testing::HasSubstr("link")));
  }
  EXPECT_EQ(readFile(temp / "outside.txt"), "outside");
}

TEST_F(PackageExtractorTest, AnExistingLinkInAKeptWorkingFolderIsNotFollowed) {
  fs::create_directories(temp / "elsewhere");
  fs::create_directories(work / "models");
  // The link sits on the path of the model folder and not at its end point in the archive. Were it
  // followed, the model and study files would be written into "elsewhere".
  fs::create_directory_symlink(temp / "elsewhere", work / "models" / "one");
  const std::string text = extractError(Package().write(temp / "p.orv"),
                                        PackageExtractor::Options().studyUuid("s1").keepWorkingFolder());
  EXPECT_THAT(text, StartsWith("Error creating a working model folder --> "));
  EXPECT_TRUE(fs::is_empty(temp / "elsewhere"));
}

// Adds packages whose model file is itself an archive. The unpack option sends a name ending in
// ".7z" to the 7-Zip program and other names to the built-in zip reader.
class NestedArchiveTest : public PackageExtractorTest {
 protected:
  // A package whose model m1 is the archive `name` with `content`.
  fs::path packageWithModel(const std::string& name, const std::string& content) {
    // The file name changes in the manifest and in the entry together, or the entry would not be
    // found. The package goes to the same path on each call, so a later call overwrites the
    // package that an earlier returned path refers to.
    Package package;
    package.model("m1").setFile(name);
    package.replace("models/one/part.sat", {"models/one/" + name, content});
    return package.write(temp / "p.orv");
  }
};

TEST_F(NestedArchiveTest, NestedZipIsUnpackedAndRemoved) {
  // Of these, part.sat and meta/info.json come out. Extensions are compared with regard to case,
  // so CAPS.SAT is skipped, and ".sat" counts as a name without an extension. The archive itself
  // is deleted after unpacking and is absent from the list.
  const fs::path file = packageWithModel("model.zip", orvtest::zipBytes({{"part.sat", "solid"},
                                                                         {"README.txt", "skipped"},
                                                                         {"CAPS.SAT", "skipped"},
                                                                         {"meta/info.json", "{}"},
                                                                         {"meta/", ""},
                                                                         {".sat", "no extension"}}));
  PackageExtractor extractor(work);
  extractor.extract(file, PackageExtractor::Options().studyUuid("s1").unpackModelArchives());
  EXPECT_THAT(tree(work / "models/one"), ElementsAre("meta/info.json", "part.sat", "s1.json"));
  EXPECT_EQ(readFile(work / "models/one/part.sat"), "solid");
}

// A model archive from a Windows tool: a name in code page 437 with its UTF-8 form in an extra field.
TEST_F(NestedArchiveTest, NestedZipWithACp437NameIsUnpackedUnderItsUtf8Name) {
  // Byte 0x81 is "ü" in code page 437, and 0xC3 0xBC is the same letter in UTF-8. The extra field
  // is built from both names because it carries a checksum of the stored one, which ties it to the
  // name it replaces.
  const std::string stored = "B\x81gel.sat";
  const std::string utf8 = "B\xc3\xbcgel.sat";
  const fs::path file = packageWithModel(
      "model.zip",
      orvtest::storedZip({{stored, "solid", std::nullopt, orvtest::unicodePathField(stored, utf8)},
                          {"attr.json", "{}", std::nullopt}}));
  PackageExtractor extractor(work);
  extractor.extract(file, PackageExtractor::Options().studyUuid("s1").unpackModelArchives());
  EXPECT_THAT(tree(work / "models/one"), ElementsAre(utf8, "attr.json", "s1.json"));
  EXPECT_EQ(readFile(work / "models/one" / utf8), "solid");
}

TEST_F(NestedArchiveTest, NestedZipUnpacksIntoItsOwnFolder) {
  // The archive lies in a subfolder of the model folder, and its content has to appear beside it
  // in "cad", not at the top of the model folder.
  const fs::path file = packageWithModel("cad/model.zip", orvtest::zipBytes({{"part.sat", "solid"}}));
  PackageExtractor extractor(work);
  extractor.extract(file, PackageExtractor::Options().studyUuid("s1").unpackModelArchives());
  EXPECT_THAT(tree(work / "models/one"), ElementsAre("cad/part.sat", "s1.json"));
}

// Without the option the archive is treated as an ordinary model file: it is copied as it is and
// stays in place.
TEST_F(NestedArchiveTest, WithoutTheOptionTheArchiveStaysPacked) {
  const fs::path file = packageWithModel("model.zip", orvtest::zipBytes({{"part.sat", "solid"}}));
  PackageExtractor extractor(work);
  extractor.extract(file, PackageExtractor::Options().studyUuid("s1"));
  EXPECT_THAT(tree(work / "models/one"), ElementsAre("model.zip", "s1.json"));
}

TEST_F(NestedArchiveTest, NestedZipFailuresNameBothStages) {
  std::string empty;
  {
    // Creates an archive without entries. The file is read after close(), when its end record has
    // been written.
    ZipFile zip;
    zip.open(temp / "empty.zip", ZipFile::Create);
    zip.close();
    empty = readFile(temp / "empty.zip");
  }
  const std::string model = "Failed to extract a working model file --> ";
  const std::string nested = "Failed to extract a model SAT/KMF file";
  // Three kinds of failure: the archive cannot be read, an entry is refused, or unpacking works
  // but leaves no usable model. A model in a subfolder ("sub/part.sat") belongs to the last kind,
  // whose text lacks the nested stage.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"model.zip", empty,
       model + nested + " --> Error getting information about the current zip file object (2)"},
      {"model.zip", orvtest::zipBytes({{"sub/part.sat", "solid"}}),
       model + "No working model files were extracted."},
      {"model.zip", orvtest::zipBytes({{"notes.txt", "x"}}),
       model + "No working model files were extracted."},
      {"model.zip", "not an archive", model + nested + " --> Unable to open zip file: Not a zip archive"},
      {"model.zip", orvtest::zipBytes({{"ok.sat", "x"}, {"../../../escape.sat", "x"}}),
       model + nested + " --> " + nested},
      {"model.zip", orvtest::zipBytes({{"/tmp/escape.sat", "x"}}), model + nested + " --> " + nested},
      {"model.zip", orvtest::zipBytes({{"link.sat", "/etc/passwd", ZipEntry::Method::stored, true}}),
       model + nested + " --> " + nested},
      // Only ".7z" exactly goes to 7-Zip; this one is read as a zip.
      {"model.7Z", "not an archive", model + nested + " --> Unable to open zip file: Not a zip archive"},
  };
  for (const auto& [name, content, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(
        extractError(packageWithModel(name, content), PackageExtractor::Options().unpackModelArchives()),
        text);
    EXPECT_THAT(tree(temp.path()), testing::Not(testing::Contains(testing::HasSubstr("escape"))));
    for (const std::string& found : tree(work)) EXPECT_THAT(found, testing::Not(testing::HasSubstr("link")));
  }
  // The one absolute target lies outside the test's own folder, so it needs a check of its own.
  EXPECT_FALSE(fs::exists("/tmp/escape.sat"));
}

// The overlapping-entry bomb as a nested model archive, on the zip route and as a ".7z" file, which
// 7-Zip would unpack as the zip it is: entries whose data covers the next ones' (quoted), that name one
// record (full), or whose local headers' long extra fields reach one shared stream.
TEST_F(NestedArchiveTest, OverlappingNestedArchivesAreRefusedOnBothRoutes) {
  const std::string overlap =
      "Unable to open zip file: the data of the entries \"a.sat\" and \"b.sat\" overlap";
  const std::vector<std::string> names = {"a.sat", "b.sat", "c.sat"};
  // The three kinds differ in how the entries come to share data, yet the error must be the same
  // for each, naming the first two entries.
  const std::pair<const char*, std::string> bombs[] = {
      {"quoted", orvtest::overlappingZip(names, std::string(100000, 'k'), true)},
      {"full", orvtest::overlappingZip(names, std::string(100000, 'k'), false)},
      {"through local headers", orvtest::sharedStreamZip(names, std::string(1 << 20, 'k'))},
  };
  for (const auto& [kind, bomb] : bombs) {
    // The refusal passes through one stage more on the zip route than on the ".7z" route, where
    // the check is made before the program is started.
    const struct {
      const char* name;
      std::string text;
    } cases[] = {
        {"model.zip",
         "Failed to extract a working model file --> Failed to extract a model SAT/KMF file --> " + overlap},
        {"model.7z", "Failed to extract a working model file --> " + overlap},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + kind);
      EXPECT_EQ(extractError(packageWithModel(c.name, bomb),
                             PackageExtractor::Options().unpackModelArchives().sevenZipPath(kSevenZip)),
                c.text);
      // An overlap must be noticed before anything is unpacked, so not even the first entry may
      // have been written.
      EXPECT_THAT(tree(work / "models/one"), testing::Not(testing::Contains(testing::EndsWith(".sat"))));
    }
  }
}

// What a package may write in all covers what its nested archives unpack, on either route: by the
// sizes the entries declare before they are written, and by what 7-Zip writes while it runs.
TEST_F(NestedArchiveTest, NestedArchivesKeepToTheWriteBudget) {
  const std::string beyond = "more than the package may still write (";
  // Two entries of 200000 bytes each against a budget of 300000: either would fit alone, both
  // together do not.
  const std::string zipEntries =
      orvtest::zipBytes({{"a.sat", std::string(200000, 'a')}, {"b.sat", std::string(200000, 'b')}});
  // On the zip route a.sat is written first, which leaves at most 100000 bytes, so b.sat is the
  // one refused. On the ".7z" route the declared sizes are added up beforehand, and the sum of
  // 400000 is refused as a whole.
  const struct {
    const char* name;
    std::string content;
    std::string cause;
  } cases[] = {
      {"model.zip", zipEntries,
       "Failed to extract a working model file --> Failed to extract a model SAT/KMF file --> Error "
       "extracting object "
       "to file (1): the entry \"b.sat\" holds 200000 bytes, more than the archive may still write ("},
      {"model.7z", zipEntries,
       "Failed to extract a working model file --> The model archive's entries hold 400000 bytes, " + beyond},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(
        extractError(
            packageWithModel(c.name, c.content),
            PackageExtractor::Options().unpackModelArchives().sevenZipPath(kSevenZip).writeBudget(300000)),
        StartsWith(c.cause));
  }
}

TEST_F(NestedArchiveTest, CapitalSevenZipExtensionGoesTheZipRoute) {
  // The content is a real zip, so the extraction succeeds, although no 7-Zip path is given. That
  // works only if the capital extension is not sent to the program.
  const fs::path file = packageWithModel("model.7Z", orvtest::zipBytes({{"part.sat", "solid"}}));
  PackageExtractor extractor(work);
  extractor.extract(file, PackageExtractor::Options().studyUuid("s1").unpackModelArchives());
  EXPECT_THAT(tree(work / "models/one"), ElementsAre("part.sat", "s1.json"));
}

// Runs the real 7-Zip program, both to make the archives and, through the extractor, to unpack
// them. These tests therefore need a working program at the configured path.
class SevenZipTest : public NestedArchiveTest {
 protected:
  // A 7z archive made by 7za itself of the files (name, content) and, stored as links, the symbolic links
  // (name, target).
  std::string sevenZipArchive(const std::vector<std::pair<std::string, std::string>>& files,
                              const std::vector<std::pair<std::string, fs::path>>& links = {},
                              const std::string& switches = "") {
    const fs::path source = temp / "7zsource";
    // Starts from an empty folder, since several archives may be made in one test and leftovers
    // would get in the way.
    fs::remove_all(source);
    fs::create_directories(source);
    std::string names;
    for (const auto& [name, content] : files) {
      writeFile(source / name, content);
      // Names are put in single quotes for the shell, so they must not contain one themselves.
      names += " '" + name + "'";
    }
    for (const auto& [name, target] : links) {
      fs::create_symlink(target, source / name);
      names += " '" + name + "'";
    }
    const fs::path archive = temp / "made.7z";
    // The "a" command adds to an archive that exists. Without the removal, a second call would
    // also return the entries of the first.
    fs::remove(archive);
    // Changing into the source folder first makes the stored names relative. The switch -snl
    // stores links as links and not as the files they point to, and the empty input keeps the
    // program from waiting for an answer.
    const std::string command = "cd '" + source.string() + "' && " + kSevenZip + " a -bd -y -snl " +
                                switches + " '" + archive.string() + "'" + names +
                                " >/dev/null 2>&1 </dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    fs::remove_all(source);
    return readFile(archive);
  }

  // The common options: one study of model m1, unpacking switched on and the real program. Tests
  // that need a different program build their options themselves.
  PackageExtractor::Options options() {
    return PackageExtractor::Options().studyUuid("s1").unpackModelArchives().sevenZipPath(kSevenZip);
  }
};

// The 7z archive `archive` (made with its header uncompressed) with the entry name `from` renamed to
// `to`, of the same length: an archive 7za itself would not make, with the checksums it expects.
std::string withEntryRenamed(std::string archive, const std::string& from, const std::string& to) {
  // A 7z header stores names as UTF-16 in little-endian order. Adding a zero byte after each
  // character gives that form for plain ASCII names, which is all this helper can handle.
  auto utf16 = [](const std::string& text) {
    std::string out;
    for (const char c : text) out += std::string{c, '\0'};
    return out;
  };
  const std::size_t at = archive.find(utf16(from));
  EXPECT_NE(at, std::string::npos);
  // Equal lengths are required because the header has sizes and offsets that are not adjusted
  // here. If the text is not found or the lengths differ, the archive is returned unchanged.
  if (at == std::string::npos || from.size() != to.size()) return archive;
  archive.replace(at, from.size() * 2, utf16(to));
  auto crc32 = [](const char* data, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
      crc ^= static_cast<unsigned char>(data[i]);
      // The usual reflected CRC-32, one bit at a time. The term 0u - (crc & 1u) is all ones when
      // the lowest bit is set and zero otherwise, so the polynomial is applied just when a one is
      // shifted out.
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  };
  auto get64 = [&](std::size_t offset) {
    std::uint64_t v = 0;
    // Numbers are stored lowest byte first, so the loop starts at the last byte and shifts its way
    // down.
    for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(archive[offset + i]);
    return v;
  };
  auto put32 = [&](std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) archive[offset + i] = static_cast<char>(v >> (8 * i));
  };
  // Signature header: ... start-header CRC at 8, next-header offset at 12 and size at 20, its CRC at 28.
  const std::uint64_t next = 32 + get64(12);
  const std::uint64_t size = get64(20);
  // This checksum has to be written before the next one: the start-header checksum covers the 20
  // bytes from 12 to 31, and those include the four bytes changed here.
  put32(28, crc32(archive.data() + next, size));
  put32(8, crc32(archive.data() + 12, 20));
  return archive;
}

// For the time of a test, this process's standard input is a pipe that stays open and never delivers.
struct OpenPipeAsInput {
  OpenPipeAsInput() {
    // The write end stays open in this object, so a read from the input blocks instead of
    // reporting the end of the file. A child process that inherits it and asks a question would
    // hang, which is what the tests want to notice.
    EXPECT_EQ(::pipe(fds), 0);
    saved = ::dup(0);
    ::dup2(fds[0], 0);
  }
  ~OpenPipeAsInput() {
    ::dup2(saved, 0);
    // Runs after the original input is back in place, so closing the saved copy does not lose it.
    for (const int fd : {saved, fds[0], fds[1]}) ::close(fd);
  }
  int fds[2] = {-1, -1};
  // A duplicate of the original standard input, kept so that the destructor can restore it.
  int saved = -1;
};

TEST_F(SevenZipTest, SevenZipModelIsUnpackedBesideTheArchive) {
  const fs::path file = packageWithModel(
      "model.7z", sevenZipArchive({{"part.sat", "solid"}, {"attr.json", "{}"}, {"notes.txt", "skipped"}}));
  PackageExtractor extractor(work);
  extractor.extract(file, options());
  // Unlike a nested zip, the 7z archive stays in the folder after it was unpacked. The text file
  // is not unpacked here either.
  EXPECT_THAT(tree(work / "models/one"), ElementsAre("attr.json", "model.7z", "part.sat", "s1.json"));
  EXPECT_EQ(readFile(work / "models/one/part.sat"), "solid");
}

// A real 7z archive: what it inflates to is known only once 7-Zip writes it.
TEST_F(SevenZipTest, WhatSevenZipWritesIsTakenFromTheWriteBudget) {
  // Four MiB of zero bytes shrink to a very small archive, so the size of the package entry gives
  // no hint of what will be written.
  const fs::path file =
      packageWithModel("model.7z", sevenZipArchive({{"part.sat", std::string(4 << 20, '\0')}}));
  EXPECT_THAT(
      extractError(file, options().writeBudget(1 << 20)),
      StartsWith(
          "Failed to extract a working model file --> 7-Zip wrote more than the package may still write ("));
  PackageExtractor extractor(work);
  // Six MiB are enough for the 4 MiB model and the small files around it. The second run shows
  // that the first failed because of its budget and not because of the archive.
  extractor.extract(file, options().writeBudget(6 << 20));
  EXPECT_EQ(fs::file_size(work / "models/one/part.sat"), 4u << 20);
}

TEST_F(SevenZipTest, LinksLeftBySevenZipAreRemovedAndRefused) {
  writeFile(temp / "outside.sat", "outside");
  // One link leads outside by an absolute path, the other to a file beside it. Both kinds count:
  // being harmless in its target does not make a link acceptable.
  const fs::path file = packageWithModel(
      "model.7z", sevenZipArchive({{"part.sat", "solid"}},
                                  {{"link.sat", temp / "outside.sat"}, {"rel.sat", "part.sat"}}));
  EXPECT_EQ(extractError(file, options()),
            "Failed to extract a working model file --> Failed to extract a working model file");
  // tree() marks a link with " -> link", so this search finds rel.sat as a link too, although its
  // name does not contain the word.
  for (const std::string& found : tree(work)) EXPECT_THAT(found, testing::Not(testing::HasSubstr("link")));
  EXPECT_EQ(readFile(temp / "outside.sat"), "outside");
}

// 7-Zip asks on its console about a name met twice or a password. It must fail at once (even while the
// host's own input is an open pipe), and what it wrote before failing is checked all the same.
TEST_F(SevenZipTest, ArchiveThatMakesSevenZipAskFailsAtOnceAndLeavesNoLink) {
  writeFile(temp / "outside.sat", "outside");
  struct Case {
    const char* name;
    std::string archive;
  };
  // Renaming parx.sat gives two entries called part.sat, which makes the program ask whether to
  // overwrite. The header is left uncompressed (-mhc=off) so that the name can be found in the
  // bytes. The second archive needs a password that the extractor does not supply.
  const Case cases[] = {
      {"name met twice", withEntryRenamed(sevenZipArchive({{"part.sat", "solid"}, {"parx.sat", "other"}},
                                                          {{"link.sat", temp / "outside.sat"}}, "-mhc=off"),
                                          "parx.sat", "part.sat")},
      {"password",
       sevenZipArchive({{"part.sat", "solid"}}, {{"link.sat", temp / "outside.sat"}}, "-psecret")},
  };
  // In effect while the loop runs and undone when the test ends, also after a failed check.
  OpenPipeAsInput input;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The extractor reports a failed 7-Zip run with this text; a file that is no archive gives the
    // same one further down.
    EXPECT_EQ(extractError(packageWithModel("model.7z", c.archive), options()),
              "Failed to extract a working model file --> Failed to convert model file line endings!");
    for (const std::string& found : tree(work)) EXPECT_THAT(found, testing::Not(testing::HasSubstr("link")));
    EXPECT_EQ(readFile(temp / "outside.sat"), "outside");
  }
}

TEST_F(SevenZipTest, AbsoluteEntryNamesStayInsideTheModelFolder) {
  // -spf stores the full path; what 7za makes of it must still land below the model folder.
  writeFile(temp / "abs" / "escape.sat", "outside");
  writeFile(temp / "abs" / "part.sat", "solid");
  // Written out here because sevenZipArchive() stores relative names. escape.sat is given with its
  // full path and part.sat without one, so the archive has both kinds.
  const std::string command = std::string("cd '") + (temp / "abs").string() + "' && " + kSevenZip +
                              " a -bd -y -spf '" + (temp / "abs.7z").string() + "' '" +
                              (temp / "abs" / "escape.sat").string() +
                              "' part.sat >/dev/null 2>&1 </dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The folder is removed so that its return would show that the program had written to the stored
  // absolute path.
  fs::remove_all(temp / "abs");
  PackageExtractor extractor(work);
  extractor.extract(packageWithModel("model.7z", readFile(temp / "abs.7z")), options());
  EXPECT_FALSE(fs::exists(temp / "abs"));
  EXPECT_EQ(readFile(work / "models/one/part.sat"), "solid");
}

TEST_F(SevenZipTest, SevenZipFailuresNameTheirCause) {
  const std::string model = "Failed to extract a working model file --> ";
  // The first two cases fail before a program is started, so the content of the archive plays no
  // part in them.
  const fs::path good = packageWithModel("model.7z", sevenZipArchive({{"part.sat", "solid"}}));
  // The test program's folder holds no 7za, so without an override there is none.
  EXPECT_EQ(extractError(good, PackageExtractor::Options().studyUuid("s1").unpackModelArchives()),
            model + ".7z needs to be extracted but there is no suitable 7-zip executable.");
  EXPECT_EQ(extractError(good, PackageExtractor::Options().studyUuid("s1").unpackModelArchives().sevenZipPath(
                                   temp / "no-7za")),
            model + ".7z needs to be extracted but the designated 7-zip executable is not found.");
  EXPECT_EQ(extractError(packageWithModel("model.7z", "not an archive"), options()),
            model + "Failed to convert model file line endings!");
  EXPECT_EQ(extractError(packageWithModel("model.7z", sevenZipArchive({{"notes.txt", "x"}})), options()),
            model + "No working model files were extracted.");
  writeFile(temp / "false.sh", "#!/bin/sh\nexit 0\n");
  // A written file is not executable by default, and the script has to be, or it could not be
  // started.
  fs::permissions(temp / "false.sh", fs::perms::owner_all);
  EXPECT_EQ(extractError(good, PackageExtractor::Options().studyUuid("s1").unpackModelArchives().sevenZipPath(
                                   temp / "false.sh")),
            model + "No working model files were extracted.");
}

// 7-Zip opens a zip archive whatever its name: one that holds no entries unpacks nothing, as any other
// archive without model files.
TEST_F(SevenZipTest, AnEmptyZipNamedAsSevenZipExtractsNothing) {
  // The end record of a zip with no entries: a signature of 4 bytes and 18 zero bytes, 22 in all.
  // On the zip route an archive without entries is an error of its own, while here it merely
  // counts as having no model files.
  const std::string emptyZip("PK\5\6" + std::string(18, '\0'));
  EXPECT_EQ(extractError(packageWithModel("model.7z", emptyZip), options()),
            "Failed to extract a working model file --> No working model files were extracted.");
}

TEST(PackageExtractorFolderTest, EmptyWorkingFolderIsAFreshTemporaryName) {
  // An empty path asks the extractor to choose a folder itself. The name is 36 characters long,
  // the length of a UUID in text form, and differs between two extractors. The constructor just
  // picks the name and creates nothing on disk.
  PackageExtractor first{fs::path()};
  PackageExtractor second{fs::path()};
  EXPECT_EQ(first.workingFolder().parent_path(), fs::temp_directory_path());
  EXPECT_EQ(first.workingFolder().filename().string().size(), 36u);
  EXPECT_NE(first.workingFolder(), second.workingFolder());
  EXPECT_FALSE(fs::exists(first.workingFolder()));
}

TEST(PackageExtractorOptionsTest, DefaultsAndSevenZipLookup) {
  PackageExtractor::Options options;
  EXPECT_FALSE(options.isManifestOnly());
  EXPECT_FALSE(options.isKeepWorkingFolder());
  EXPECT_FALSE(options.isUnpackModelArchives());
  EXPECT_EQ(options.getStudyUuid(), nilUuid());
  // With no override set, the lookup finds no program and gives an empty path, which the
  // extraction later reports as having no suitable executable.
  EXPECT_TRUE(options.sevenZipExecutable().empty());
  // The override is returned as it was given, without a check that the file exists. That check
  // comes during extraction, where a path that leads nowhere has its own error text.
  EXPECT_EQ(options.sevenZipPath("/x/7za").sevenZipExecutable(), fs::path("/x/7za"));
}

}  // namespace
}  // namespace ORVELKASTOSolver
