// The example package that the README's run solves: its manifest names one working model with one study
// of the bundled project file, and the extraction a solve makes of it (the model's nested 7z unpacked by
// 7za) gives the study's project file and the solid.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "diagnostics/Uuid.h"
#include "package/PackageExtractor.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const fs::path kPackage = ORV_EXAMPLE_PACKAGE;
const fs::path kSources = fs::path(ORV_EXAMPLE_SOURCES) / "Bracket";

std::vector<std::string> tree(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) found.push_back(entry.path().lexically_relative(folder).generic_string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(ExamplePackageTest, ManifestNamesOneSolvableStudy) {
  PackageExtractor extractor(fs::path{});
  extractor.extract(kPackage, PackageExtractor::Options().manifestOnly());
  EXPECT_FALSE(fs::exists(extractor.workingFolder()));
  const PackageManifest& manifest = extractor.manifest();
  EXPECT_FALSE(manifest.producer().empty());
  EXPECT_EQ(manifest.workingModelFormat(), PackageManifest::WorkingModelFormat::NeutralACIS);
  ASSERT_EQ(manifest.workingModels().size(), 1u);
  const PackageManifest::WorkingModel& model = *manifest.workingModels().front();
  // A solve refuses any other identifier scheme.
  EXPECT_EQ(model.pidScheme(), PackageManifest::PidScheme::global);
  EXPECT_EQ(model.folder(), "Bracket");
  EXPECT_EQ(model.file(), "bracket.7z");
  ASSERT_EQ(model.studies().size(), 1u);
  const PackageManifest::Study& study = *model.studies().front();
  EXPECT_EQ(study.file(), "project.json");
  EXPECT_EQ(study.name(), "Bracket");
  EXPECT_EQ(study.type(), "LinearStress");
  // The id reaches the solver's command line, which takes only a plain id.
  EXPECT_EQ(study.uuid().size(), 36u);
  EXPECT_EQ(study.uuid().find_first_not_of("0123456789abcdef-"), std::string::npos);
  EXPECT_NE(study.uuid(), nilUuid());
  EXPECT_THAT(orvtest::readFile(kSources / "project.json"), HasSubstr("\"id\": \"" + study.uuid() + "\""));
}

// As a solve unpacks it: the only study, nested archives unpacked, 7za given as the 7-Zip program.
TEST(ExamplePackageTest, ExtractsTheStudyAndUnpacksTheSolid) {
  orvtest::TempFolder temp{"example"};
  PackageExtractor manifestReader(temp / "work");
  manifestReader.extract(kPackage, PackageExtractor::Options().manifestOnly());
  const std::string study = manifestReader.manifest().workingModels().front()->studies().front()->uuid();

  PackageExtractor extractor(temp / "work");
  extractor.extract(kPackage, PackageExtractor::Options().studyUuid(study).unpackModelArchives().sevenZipPath(
                                  ORV_SEVEN_ZIP));
  EXPECT_THAT(tree(temp / "work"), ElementsAre("Bracket/bracket.7z", "Bracket/bracket.sat",
                                               "Bracket/project.json", "manifest.json"));
  EXPECT_EQ(orvtest::readFile(temp / "work" / "Bracket" / "project.json"),
            orvtest::readFile(kSources / "project.json"));
  EXPECT_EQ(orvtest::readFile(temp / "work" / "Bracket" / "bracket.sat"),
            orvtest::readFile(kSources / "bracket.sat"));
  // The model really is a 7z archive: the solid arrives only through 7za.
  EXPECT_EQ(orvtest::readFile(temp / "work" / "Bracket" / "bracket.7z").substr(0, 6), "7z\xBC\xAF\x27\x1C");
}

}  // namespace
}  // namespace ORVELKASTOSolver
