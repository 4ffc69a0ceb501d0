// A project saved by the data model, compared with its golden copy by the folder comparison: equal with
// ids ignored, and the one value changed before the save is the one difference reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/persistence/Comparer.h"
#include "datamodel/schema/common/ApplicationData.h"
#include "datamodel/schema/studies/ProjectSimulation.h"
#include "tests/datamodel/MessagesTestSupport.h"
#include "tests/support/TempFolder.h"

using namespace TrevalonDataModel;
namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(ORV_FIXTURES_DIR) / "datamodel" / "saving";

using orvtest::errorsOf;

// Opens the single-file fixture and saves it as one file per object into `target`, after `change`.
template <typename Change>
void saveSeparated(const orvtest::TempFolder& temp, const fs::path& target, Change change) {
  fs::copy(kFixtures / "single", temp / "single", fs::copy_options::recursive);
  ProjectSimulation project;
  TrevalonMessages messages;
  ASSERT_TRUE(project.openProject((temp / "single").string(), messages, nullptr)) << errorsOf(messages);
  change(project);
  ASSERT_TRUE(project.saveProject(target.string(), messages, StorageMode::Separated, nullptr))
      << errorsOf(messages);
}

TEST(SavedProjectComparisonTest, SavedProjectEqualsItsGoldenCopyWithIdsIgnored) {
  orvtest::TempFolder temp("saved-golden");
  saveSeparated(temp, temp / "saved", [](ProjectSimulation&) {});
  Comparer comparer;
  comparer.ignoreIdsAndVersions = true;
  EXPECT_TRUE(comparer.compareFolders((kFixtures / "separated").string(), (temp / "saved").string()))
      << comparer.report(1, "\n");
  EXPECT_TRUE(comparer.entries.empty());
}

TEST(SavedProjectComparisonTest, OneChangedValueIsTheOneDifference) {
  orvtest::TempFolder temp("saved-changed");
  saveSeparated(temp, temp / "saved",
                [](ProjectSimulation& project) { project.getApplicationData().at(1)->setName("Renamed"); });
  Comparer comparer;
  comparer.ignoreIdsAndVersions = true;
  EXPECT_FALSE(comparer.compareFolders((kFixtures / "separated").string(), (temp / "saved").string()));
  ASSERT_EQ(comparer.entries.size(), 1u);
  EXPECT_EQ(comparer.entries[0].path, "app-2.json");
  ASSERT_EQ(comparer.leftDifferences().size(), 1u);
  ASSERT_EQ(comparer.rightDifferences().size(), 1u);
  const DifferenceRecord& left = comparer.leftDifferences()[0];
  EXPECT_EQ(left.objectId.str(), "app-2");
  EXPECT_EQ(left.path, "data/attributes/Name");
  EXPECT_EQ(left.otherText, "Renamed");
}

}  // namespace
