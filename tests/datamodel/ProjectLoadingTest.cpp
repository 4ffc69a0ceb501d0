// Opening hand-written project folders: the tree that loads and the messages filed, for both layouts,
// forward-compatible data, versions and the faults a folder can hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "datamodel/core/LoadOptions.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/OwnExternalData.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TechPreviewFeatures.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/TrevalonAllObjectIdsVisitor.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/persistence/TrevalonFindByGuidVisitor.h"
#include "datamodel/schema/geometry/Geometry.h"
#include "datamodel/schema/studies/ProblemDefinitionStudySimulation.h"
#include "datamodel/schema/studies/ProjectSimulation.h"
#include "datamodel/schema/studies/SolverStudySimulation.h"
#include "tests/datamodel/LoadingTestClasses.h"
#include "tests/support/TempFolder.h"

using namespace TrevalonDataModel;

namespace {

// ORV_FIXTURES_DIR is turned into a std::string first because two C strings cannot be joined with
// +. The returned path lies in the fixture tree itself, not in a copy, so a test that wants to
// write must use a temporary folder instead.
std::string fixture(const std::string& name) {
  return std::string(ORV_FIXTURES_DIR) + "/datamodel/loading/" + name;
}

// Holds what one open produces. A test takes a new Opened for each open, so errors()[0] and the
// message counts speak of that open alone.
struct Opened {
  bool ok = false;
  LoadProject project;
  TrevalonMessages messages;
};

// Fills the caller's Opened in place. The options live on this function's stack, so the pointer
// handed to openProject is good for the duration of that call. Side files are left unmerged unless
// a test asks for them.
void open(Opened& result, const std::string& path, bool mergeSideFiles = false) {
  LoadOptions options;
  options.mergeSideFiles = mergeSideFiles;
  result.ok = result.project.openProject(path, result.messages, &options);
}

// Serves two purposes: it is the diagnostic printed when an expectation fails, and some tests
// search it when the expected words may stand in any message rather than in the first error.
std::string allMessages(const TrevalonMessages& messages) { return messages.toText(true, true, true, true); }

}  // namespace

// Opens by the path of the project file itself; the folder path is tried at the end and must give
// an equal tree.
TEST(ProjectLoadingTest, SingleFileProjectLoadsTheWholeTree) {
  Opened opened;
  open(opened, fixture("single_file") + "/project.json");
  ASSERT_TRUE(opened.ok) << allMessages(opened.messages);
  const LoadProject& project = opened.project;
  EXPECT_EQ(project.id().str(), "root-1");
  EXPECT_EQ(project.mName, "Single");
  EXPECT_EQ(project.state(), Loaded);
  EXPECT_EQ(project.storageMode(), StorageMode::SingleFile);
  // ASSERT rather than EXPECT: it leaves the test when the count is wrong, so the indexed access
  // below does not run on missing elements. The same guard comes before indexing throughout these
  // tests.
  ASSERT_EQ(project.mApplications.size(), 2u);
  EXPECT_EQ(project.mApplications.at(0)->getName(), "First");
  EXPECT_EQ(project.mApplications.at(1)->getName(), "Second");
  ASSERT_EQ(project.mApplications.at(0)->getData().size(), 1u);
  EXPECT_EQ(project.mApplications.at(0)->getData().at(0)->id().str(), "item-1");
  ASSERT_TRUE(project.mIdealization.isSet());
  EXPECT_EQ(project.mIdealization.get()->id().str(), "ideal-1");
  // Straight after a load the pointer counts as unchanged: the remembered pointee and the current
  // one are the same object.
  EXPECT_EQ(project.mIdealization.savedPointee(), project.mIdealization.pointee());
  ASSERT_EQ(project.mValues.size(), 3u);
  EXPECT_EQ(project.mValues.at(0), 1.5);

  ASSERT_TRUE(opened.messages.errors().empty());
  ASSERT_TRUE(opened.messages.warnings().empty());
  // A successful load files exactly one info and nothing else. Its text repeats the path as the
  // caller gave it, here with "/project.json" at the end.
  ASSERT_EQ(opened.messages.infos().size(), 1u) << allMessages(opened.messages);
  EXPECT_EQ(opened.messages.infos()[0].code(), MessageCode::OperationSuccessful);
  EXPECT_EQ(opened.messages.infos()[0].text(),
            "Load successful for path: " + fixture("single_file") + "/project.json");

  // The same folder opened by its folder path picks the single-file layout too.
  Opened byFolder;
  open(byFolder, fixture("single_file"));
  ASSERT_TRUE(byFolder.ok) << allMessages(byFolder.messages);
  EXPECT_TRUE(byFolder.project.equals(project, false, false));
}

// Opens the same folder three ways. The application count shows the difference: 2 with side files
// merged, 1 without, and 1 when the root's own file is named.
TEST(ProjectLoadingTest, SeparatedProjectMergesRelationshipsAndSideFiles) {
  Opened merged;
  open(merged, fixture("separated"), true);
  ASSERT_TRUE(merged.ok) << allMessages(merged.messages);
  EXPECT_EQ(merged.project.storageMode(), StorageMode::Separated);
  EXPECT_EQ(merged.project.mName, "Separated");
  ASSERT_EQ(merged.project.mApplications.size(), 2u);
  EXPECT_EQ(merged.project.mApplications.at(0)->getName(), "First");
  // Order matters here: the element linked from the main relationships comes first, and the one
  // from the side file is appended after it.
  EXPECT_EQ(merged.project.mApplications.at(1)->getName(), "FromSideFile");
  // The flag belongs to the object whose relationships were extended by a side file, so the root
  // has it and its first application does not.
  EXPECT_TRUE(merged.project.hasSideFiles());
  EXPECT_FALSE(merged.project.mApplications.at(0)->hasSideFiles());

  Opened plain;
  open(plain, fixture("separated"), false);
  ASSERT_TRUE(plain.ok) << allMessages(plain.messages);
  ASSERT_EQ(plain.project.mApplications.size(), 1u);
  // The folder still holds the side file, as the merged open above proved. The flag therefore
  // tells what this load merged, not what lies on disk.
  EXPECT_FALSE(plain.project.hasSideFiles());

  // "<folder>/<id>.json" loads that id from its folder.
  Opened byFile;
  open(byFile, fixture("separated") + "/root-1.json");
  ASSERT_TRUE(byFile.ok) << allMessages(byFile.messages);
  EXPECT_EQ(byFile.project.mApplications.size(), 1u);
}

TEST(ProjectLoadingTest, UnknownClassIsKeptUnderItsBaseClassWithItsTypeName) {
  Opened opened;
  open(opened, fixture("unknown_class"));
  ASSERT_TRUE(opened.ok) << allMessages(opened.messages);
  ASSERT_EQ(opened.project.mApplications.size(), 1u);
  ApplicationData* element = opened.project.mApplications.at(0);
  EXPECT_EQ(element->typeName(), "FancyApplicationData");
  EXPECT_EQ(element->getName(), "Fancy");
  // ApplicationData has no accessor for this attribute, so the value is read from the raw JSON
  // entry kept beside the typed object. That kept entry is what lets unknown data outlive the
  // load.
  EXPECT_EQ(element->keptEntry().member("attributes").member("Sparkle").value().asInt(), 5);
  // Two ids appear in this text: app-1 in brackets is the object of unknown type, while root-1 at
  // the end is the object that holds it.
  EXPECT_TRUE(opened.messages.contains(
      MessageCode::FutureObjectLoaded,
      "Type 'FancyApplicationData' (app-1) is unknown for TrevalonDataModel library version 14.159.1. Object "
      "has been loaded as 'ApplicationData' type, unknown data will not be modified. Object id: 'root-1'"))
      << allMessages(opened.messages);
  // Filed before the element joins the array, so the source names the element class.
  const auto sources = opened.messages.messagesOfType("TrevalonObjectsArray<ApplicationData>");
  EXPECT_EQ(sources.size(), 1u) << allMessages(opened.messages);
}

TEST(ProjectLoadingTest, UnknownAttributeAndRelationshipAreKeptAndListed) {
  Opened opened;
  open(opened, fixture("unknown_members"));
  ASSERT_TRUE(opened.ok) << allMessages(opened.messages);
  const LoadProject& project = opened.project;
  // Unknown data is kept in separate places: attributes in the kept entry, links in the kept
  // relationships, and whole linked entries in a list of their own. A change to one of them does
  // not cover the others.
  EXPECT_TRUE(project.keptEntry().member("attributes").hasMember("FutureSetting"));
  EXPECT_TRUE(project.keptRelationships().hasMember("futurelinks"));
  EXPECT_FALSE(project.keptRelationships().hasMember("bounds"));  // a dropped type
  ASSERT_EQ(project.keptLinkedEntries().size(), 1u);
  EXPECT_EQ(project.keptLinkedEntries()[0].member("id").asText(), "ft-1");
  // One message lists both unknown names, the attribute before the relationship, instead of one
  // message for each name.
  EXPECT_TRUE(opened.messages.contains(
      MessageCode::FutureObjectLoaded,
      "Type 'LoadProject' contains (FutureSetting, futurelinks) properties that are unknown for "
      "TrevalonDataModel library version 14.159.1. Object has been loaded but unknown data will be not "
      "accessible. Object id: 'root-1'"))
      << allMessages(opened.messages);
}

// The library calls itself 14.159.1 in the messages above. A higher minor number is tolerated with
// a note and no error; a higher major number stops the load with HigherVersion as the first error.
TEST(ProjectLoadingTest, NewerMinorVersionLoadsWithANoteAndNewerMajorIsRefused) {
  Opened minor;
  open(minor, fixture("minor_newer"));
  ASSERT_TRUE(minor.ok) << allMessages(minor.messages);
  EXPECT_TRUE(minor.messages.errors().empty());
  EXPECT_TRUE(minor.messages.contains(MessageCode::HigherMinorVersion)) << allMessages(minor.messages);

  Opened major;
  open(major, fixture("major_newer"));
  EXPECT_FALSE(major.ok);
  ASSERT_FALSE(major.messages.errors().empty());
  EXPECT_EQ(major.messages.errors()[0].code(), MessageCode::HigherVersion);
  // A refused load must not also report success, since a caller may look at the messages and not
  // at the returned flag.
  EXPECT_FALSE(major.messages.contains(MessageCode::OperationSuccessful));
}

// Table of folders that must not load, with the error each gives first.
TEST(ProjectLoadingTest, FaultyFoldersEndWithAClearError) {
  struct Case {
    const char* folder;
    int32_t code;
    const char* text;
  };
  // Both rows expect the same code, so it is the text that tells the two faults apart.
  const Case cases[] = {
      {"self_link", MessageCode::ReadingObject, "\"app-1\" is linked more than once"},
      {"wrong_family", MessageCode::ReadingObject,
       "Error while reading object of type 'Point3d' from .json file. C++ type doesn't match type from "
       ".json. "
       "Object has been skipped."},
  };
  for (const Case& c : cases) {
    Opened opened;
    open(opened, fixture(c.folder));
    EXPECT_FALSE(opened.ok) << c.folder;
    // Leaves the whole test, later rows included, because errors()[0] does not exist when the list
    // is empty.
    ASSERT_FALSE(opened.messages.errors().empty()) << c.folder;
    EXPECT_EQ(opened.messages.errors()[0].code(), c.code) << c.folder;
    EXPECT_NE(opened.messages.errors()[0].text().find(c.text), std::string::npos)
        << c.folder << ": " << allMessages(opened.messages);
  }
}

// The counterpart of the "self_link" row above: a link repeated inside one array is tolerated and
// gives one element, whereas an object that is reached again beneath itself is refused.
TEST(ProjectLoadingTest, DuplicateLinkInAnArrayLoadsOneElement) {
  Opened opened;
  open(opened, fixture("duplicate_id"));
  ASSERT_TRUE(opened.ok) << allMessages(opened.messages);
  ASSERT_EQ(opened.project.mApplications.size(), 1u);
  EXPECT_EQ(opened.project.mApplications.at(0)->getName(), "Once");
}

// A geometry held by the project and by a solver study is no cycle: it loads under both holders.
TEST(ProjectLoadingTest, ObjectSharedByTwoHoldersLoadsUnderEach) {
  orvtest::TempFolder folder("shared");
  // geo-1 is reached along two paths: root to geo-1, and root to pd to ss to geo-1. Neither path
  // meets the same id twice, which is what separates sharing from a cycle. A check that merely
  // remembered every id seen so far would refuse this project.
  orvtest::writeFile(folder / "project.json", R"({"data": [
    {"type": "ProjectSimulation", "id": "root", "attributes": {"Version": "14.159.1", "Type": "Simulation"},
     "relationships": {"geometry": {"data": [{"type": "Geometry", "id": "geo-1"}]},
                       "problemdefinitionstudies": {"data": [{"type": "ProblemDefinitionStudySimulation", "id": "pd"}]}}},
    {"type": "ProblemDefinitionStudySimulation", "id": "pd", "attributes": {"Version": "14.159.1"},
     "relationships": {"solverstudies": {"data": [{"type": "SolverStudySimulation", "id": "ss"}]}}},
    {"type": "SolverStudySimulation", "id": "ss", "attributes": {"Version": "14.159.1"},
     "relationships": {"geometry": {"data": [{"type": "Geometry", "id": "geo-1"}]}}},
    {"type": "Geometry", "id": "geo-1", "attributes": {"Name": "Body"}}]})");
  // Uses ProjectSimulation directly because Opened holds a LoadProject, which is a different root
  // type. Null options are passed here, so this also covers a load without any options object.
  ProjectSimulation project;
  TrevalonMessages messages;
  ASSERT_TRUE(project.openProject(folder.path().string(), messages, nullptr)) << allMessages(messages);
  ASSERT_EQ(project.getGeometry().size(), 1u);
  EXPECT_EQ(project.getGeometry().at(0)->getName(), "Body");
  ASSERT_EQ(project.getProblemDefinitionStudies().size(), 1u);
  auto& study = project.getProblemDefinitionStudies().at(0)->getSolverStudies();
  ASSERT_EQ(study.size(), 1u);
  // The cast gives null when the element is of another class, so the next line also proves that
  // the loader built the class named by the JSON type.
  auto* solverStudy = dynamic_cast<SolverStudySimulation*>(study.at(0));
  ASSERT_NE(solverStudy, nullptr);
  ASSERT_EQ(solverStudy->getGeometry().size(), 1u);
  // Compares names, not addresses: the test requires the geometry under both holders but leaves
  // open whether they share one instance.
  EXPECT_EQ(solverStudy->getGeometry().at(0)->getName(), "Body");
}

TEST(ProjectLoadingTest, RootLinkingItselfIsACycle) {
  orvtest::TempFolder folder("selfroot");
  // The link calls its target an ApplicationData although root-1 is the LoadProject being loaded.
  // The repeat lies in the id alone, and that must be enough to stop the descent.
  orvtest::writeFile(
      folder / "project.json",
      R"({"data": [{"type": "LoadProject", "id": "root-1", "attributes": {"Version": "14.159.1"},
                         "relationships": {"applications": {"data": [{"type": "ApplicationData", "id": "root-1"}]}}}]})");
  Opened opened;
  open(opened, folder.path().string());
  EXPECT_FALSE(opened.ok);
  EXPECT_TRUE(opened.messages.contains(MessageCode::ReadingObject, "linked more than once"))
      << allMessages(opened.messages);
}

// Folder-level faults of the layout choice and the entry lookups.
TEST(ProjectLoadingTest, FolderFaultsGiveTheirCodes) {
  // One row is a whole folder: file names with their contents, then the code of the first error
  // and a piece of text to find. An empty list leaves the folder empty.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    int32_t code;
    const char* text;
  };
  // This root links to nothing. In the "malformed file" row the load still fails over broken.json,
  // which shows that a folder's files are parsed whether or not anything links to them.
  const std::string root = R"({"data": [{"type": "LoadProject", "id": "root-1", "attributes": {}}]})";
  // In "two roots" the second type is written "loadproject" in lower case and still counts as a
  // root, so type names are matched without regard to case. In "entry under another id" the link
  // asks for app-1 and app-1.json exists, but its entry says app-9: file name and entry must
  // agree. The "../x" row keeps a link id from leading out of the project folder.
  const std::vector<Case> cases = {
      {"empty folder", {}, MessageCode::ObjectNotFound, "Cannot find object of type: loadproject"},
      {"malformed file",
       {{"root-1.json", root}, {"broken.json", "{\"data\": ["}},
       MessageCode::JsonSyntax,
       "Cannot parse \""},
      {"two roots",
       {{"root-1.json", root},
        {"root-2.json", R"({"data": [{"type": "loadproject", "id": "root-2", "attributes": {}}]})"}},
       MessageCode::MoreThanOneObjectFound,
       "Too many objects found of type: loadproject"},
      {"entry under another id",
       {{"root-1.json", root},
        {"root-1.relationships.json",
         R"({"relationships": {"applications": {"data": [{"type": "ApplicationData", "id": "app-1"}]}}})"},
        {"app-1.json", R"({"data": [{"type": "ApplicationData", "id": "app-9", "attributes": {}}]})"}},
       MessageCode::InconsistentId,
       "Cannot get object: \"app-1.json\""},
      {"link id naming no file",
       {{"root-1.json", root},
        {"root-1.relationships.json",
         R"({"relationships": {"applications": {"data": [{"type": "ApplicationData", "id": "../x"}]}}})"}},
       MessageCode::InvalidId,
       "Invalid ObjectId: \"../x\""},
      {"link without an id",
       {{"root-1.json", root},
        {"root-1.relationships.json",
         R"({"relationships": {"applications": {"data": [{"type": "ApplicationData"}]}}})"}},
       MessageCode::JsonSyntax,
       "array has missing \"id\" or \"type\" member: root-1"},
      {"link that is no object",
       {{"root-1.json", root},
        {"root-1.relationships.json", R"({"relationships": {"applications": {"data": ["app-1"]}}})"}},
       MessageCode::JsonSyntax,
       "array has missing \"id\" or \"type\" member: root-1"},
      {"wrong json type",
       {{"root-1.json",
         R"({"data": [{"type": "LoadProject", "id": "root-1", "attributes": {"Name": [1]}}]})"}},
       MessageCode::JsonSyntax,
       "root-1: Name"},
  };
  for (const Case& c : cases) {
    // Created inside the loop so that files written for one row do not take part in the next.
    orvtest::TempFolder folder("faults");
    for (const auto& [name, text] : c.files) orvtest::writeFile(folder / name, text);
    Opened opened;
    open(opened, folder.path().string());
    EXPECT_FALSE(opened.ok) << c.name;
    ASSERT_FALSE(opened.messages.errors().empty()) << c.name;
    // The code has to belong to the first error, but the text below is searched for in all
    // messages, since the detail such as "root-1: Name" may be filed separately from it.
    EXPECT_EQ(opened.messages.errors()[0].code(), c.code) << c.name << ": " << allMessages(opened.messages);
    EXPECT_NE(allMessages(opened.messages).find(c.text), std::string::npos)
        << c.name << ": " << allMessages(opened.messages);
  }
}

namespace {

// What file i of writeManyFiles is.
enum class ManyFile { Object, Malformed, Gone };

// A root and 3000 application data files "app-0000.json" to "app-2999.json", each as kind says; a
// gone one is a link to nothing.
void writeManyFiles(const std::filesystem::path& folder, const std::function<ManyFile(int)>& kind) {
  // The root links to none of the 3000 files, so a failure in these folders comes from reading the
  // folder's files, not from following a link.
  orvtest::writeFile(folder / "root-1.json",
                     R"({"data": [{"type": "LoadProject", "id": "root-1", "attributes": {}}]})");
  for (int i = 0; i < 3000; ++i) {
    char name[32];
    // Four digits with leading zeros make name order equal to number order: app-0040 sorts before
    // app-1700, while an unpadded app-40 would sort after it. The tests that expect the first
    // fault in name order rest on this.
    std::snprintf(name, sizeof name, "app-%04d.json", i);
    const ManyFile file = kind(i);
    if (file == ManyFile::Gone) {
      // A link whose target does not exist is still listed by the directory but cannot be opened,
      // which gives a vanished file without any timing. The target name must therefore never be
      // created in the folder.
      std::filesystem::create_symlink(folder / "nothing-here.json", folder / name);
      continue;
    }
    // The first 8 characters of the name are the id, for example "app-0042" out of
    // "app-0042.json", so a good file passes the check that name and id agree. A malformed one
    // ends inside its array.
    orvtest::writeFile(folder / name, file == ManyFile::Malformed
                                          ? std::string("{\"data\": [")
                                          : R"({"data": [{"type": "ApplicationData", "id": ")" +
                                                std::string(name, 8) + R"(", "attributes": {}}]})");
  }
}

}  // namespace

// A folder of many files is read on several threads; the failure reported is still the first
// malformed file in name order, and a repeated open reports the same one.
TEST(ProjectLoadingTest, ManyFilesReportTheirFirstMalformedFileInNameOrder) {
  orvtest::TempFolder folder("many-faults");
  // Three faults far apart, so that different threads are likely to meet them. The one with the
  // lowest number, 1234, has to be reported even if 2500 or 2999 is noticed earlier.
  writeManyFiles(folder.path(), [](int i) {
    return i == 1234 || i == 2500 || i == 2999 ? ManyFile::Malformed : ManyFile::Object;
  });
  // Thread timing varies from run to run, so one pass could give the right answer by luck;
  // repeating the open makes an order that depends on timing more likely to show.
  for (int attempt = 0; attempt < 3; ++attempt) {
    Opened opened;
    open(opened, folder.path().string());
    EXPECT_FALSE(opened.ok);
    ASSERT_FALSE(opened.messages.errors().empty());
    EXPECT_EQ(opened.messages.errors()[0].code(), MessageCode::JsonSyntax);
    EXPECT_NE(allMessages(opened.messages).find("app-1234.json"), std::string::npos)
        << allMessages(opened.messages);
  }
}

// The files of a large folder are read while it is still being listed: a listed file that is gone
// by the time it is read (a link to nothing stands for it), or cannot be parsed, is still the one
// reported, and before it the first such file in name order.
TEST(ProjectLoadingTest, ManyFilesReportAListedFileThatCannotBeReadInNameOrder) {
  struct Fault {
    int file;
    bool gone;  // else malformed
  };
  struct Case {
    const char* name;
    std::vector<Fault> faults;
    int32_t code;
    const char* reported;
  };
  // The second and third rows swap the kinds of fault: 40 gone with 2990 malformed, then 41
  // malformed with 2991 gone. The lower number wins both times, so neither kind takes precedence
  // over the other.
  const std::vector<Case> cases = {
      {"gone", {{1700, true}}, MessageCode::ReadingFile, "app-1700.json"},
      {"gone before a malformed one", {{40, true}, {2990, false}}, MessageCode::ReadingFile, "app-0040.json"},
      {"malformed before a gone one", {{41, false}, {2991, true}}, MessageCode::JsonSyntax, "app-0041.json"},
  };
  for (const Case& c : cases) {
    orvtest::TempFolder folder("many-gone");
    // Looks the file number up in the row's faults; a number that is not listed becomes a good
    // file. Capturing the row by reference is fine because the callback is used up before
    // writeManyFiles returns.
    writeManyFiles(folder.path(), [&c](int i) {
      const auto fault =
          std::find_if(c.faults.begin(), c.faults.end(), [i](const Fault& f) { return f.file == i; });
      if (fault == c.faults.end()) return ManyFile::Object;
      return fault->gone ? ManyFile::Gone : ManyFile::Malformed;
    });
    Opened opened;
    open(opened, folder.path().string());
    EXPECT_FALSE(opened.ok) << c.name;
    ASSERT_FALSE(opened.messages.errors().empty()) << c.name;
    // The code separates the two kinds, ReadingFile for a file that is gone and JsonSyntax for one
    // that does not parse. The sentence checked below is the same for both and carries the full
    // path.
    EXPECT_EQ(opened.messages.errors()[0].code(), c.code) << c.name << ": " << allMessages(opened.messages);
    EXPECT_NE(
        allMessages(opened.messages).find("Cannot parse \"" + (folder / c.reported).string() + "\" file."),
        std::string::npos)
        << c.name << ": " << allMessages(opened.messages);
  }
}

// An inline list entry or an inline pointee that is no JSON object holds no object: the load fails
// with a parse error naming the member, and no default object takes its place.
TEST(ProjectLoadingTest, InlineValuesThatAreNoObjectsAreParseErrors) {
  struct Case {
    const char* attributes;
    const char* text;
  };
  // The second row starts with a valid object, so it shows that one bad entry fails the load even
  // after a good one. The pointer rows cover an array, a number and a string; a string is not
  // taken as the id of an object to look up.
  const Case cases[] = {
      {R"("Applications": [5, "x", [1]])", "root-1: Applications"},
      {R"("Applications": [{"id": "app-1", "attributes": {}}, null])", "root-1: Applications"},
      {R"("Idealization": [1, 2])", "root-1: Idealization"},
      {R"("Idealization": 5)", "root-1: Idealization"},
      {R"("Idealization": "ideal-1")", "root-1: Idealization"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    orvtest::TempFolder folder("inline");
    // The row's text is spliced in as the body of "attributes"; the closing "}}]}" then ends the
    // attributes, the entry, the data array and the document, in that order.
    orvtest::writeFile(folder / "root-1.json",
                       std::string(R"({"data": [{"type": "LoadProject", "id": "root-1", "attributes": {)") +
                           c.attributes + "}}]}");
    Opened opened;
    open(opened, folder.path().string());
    EXPECT_FALSE(opened.ok);
    ASSERT_FALSE(opened.messages.errors().empty());
    EXPECT_EQ(opened.messages.errors()[0].code(), MessageCode::JsonSyntax) << allMessages(opened.messages);
    // An exact comparison, unlike the searches in the other tables: the text is the object's id
    // and the member's name, nothing more.
    EXPECT_EQ(opened.messages.errors()[0].text(), c.text) << allMessages(opened.messages);
    // After a failed load the list may be empty or hold the valid app-1 from the second row.
    // Anything else would be a default object made from a bad value, and its id would not match.
    for (const auto& application : opened.project.mApplications) EXPECT_EQ(application->id().str(), "app-1");
    EXPECT_FALSE(opened.project.mIdealization.isSet());
  }
  // A null pointee is an empty pointer, as a missing one is.
  orvtest::TempFolder folder("inline");
  orvtest::writeFile(
      folder / "root-1.json",
      R"({"data": [{"type": "LoadProject", "id": "root-1", "attributes": {"Idealization": null}}]})");
  Opened opened;
  open(opened, folder.path().string());
  // Null sits apart from the table because it is the one value that is no object and yet loads.
  EXPECT_TRUE(opened.ok) << allMessages(opened.messages);
  EXPECT_FALSE(opened.project.mIdealization.isSet());
}

TEST(ProjectLoadingTest, MissingAndEmptyPathsAreRefused) {
  Opened missing;
  // The two refusals have different codes: a path that leads nowhere is PathNotFound and is quoted
  // in the text, while an empty string is EmptyPath.
  open(missing, "/nonexistent/loader/project");
  EXPECT_FALSE(missing.ok);
  ASSERT_EQ(missing.messages.errors().size(), 1u);
  EXPECT_EQ(missing.messages.errors()[0].code(), MessageCode::PathNotFound);
  EXPECT_EQ(missing.messages.errors()[0].text(), "Path \"/nonexistent/loader/project\" not found.");

  Opened empty;
  open(empty, "");
  EXPECT_FALSE(empty.ok);
  EXPECT_TRUE(empty.messages.contains(MessageCode::EmptyPath, "Empty path."));
}

TEST(ProjectLoadingTest, WalkReachesEveryLoadedObjectInOrder) {
  Opened opened;
  open(opened, fixture("single_file"));
  ASSERT_TRUE(opened.ok) << allMessages(opened.messages);
  TrevalonAllObjectIdsVisitor ids;
  visitObjectTree(opened.project, ids);
  // The walk goes depth first with the holder before what it holds: app-1 is followed by its own
  // item-1 before app-2 comes, and the object behind the idealization pointer comes after the
  // application list.
  EXPECT_EQ(ids.ids(), (std::vector<std::string>{"root-1", "app-1", "item-1", "app-2", "ideal-1"}));
  TrevalonFindByGuidVisitor find("item-1");
  visitObjectTree(opened.project, find);
  // The single file holds no "<id>.json" of the item: the file's id decides, so nothing is found.
  EXPECT_EQ(find.found(), nullptr);
}

TEST(ProjectLoadingTest, TechPreviewMarksAreFoundThroughTheWalk) {
  Opened opened;
  open(opened, fixture("single_file"));
  ASSERT_TRUE(opened.ok) << allMessages(opened.messages);
  LoadProject& project = opened.project;
  // The baseline: nothing in the fixture is marked, so the marks found below come from this test.
  EXPECT_FALSE(isTechPreview(project, true));
  // Names are stored in one string separated by spaces, as "alpha beta" below shows, so a name
  // with a space in it would read back as two. It is refused instead.
  EXPECT_FALSE(setTechPreviewFeature(*project.mApplications.at(1), "two words"));
  ASSERT_TRUE(setTechPreviewFeatures(*project.mApplications.at(1), {"beta", "alpha"}));
  // Given as beta, alpha and stored as "alpha beta": the stored text is sorted and does not depend
  // on the caller's order.
  EXPECT_EQ(ownExternalValue(*project.mApplications.at(1), "TechPreviewFeature"), "alpha beta");
  // Marking counts as a change to the object, so its state moves to Modified.
  EXPECT_EQ(project.mApplications.at(1)->state(), Modified);
  // The mark sits on the second application, not on the root. With false the root alone is asked
  // and has none; with true the objects beneath it are searched as well. The two
  // techPreviewFeatures calls below follow the same split.
  EXPECT_FALSE(isTechPreview(project, false));
  EXPECT_TRUE(isTechPreview(project, true));
  EXPECT_TRUE(techPreviewFeatures(project, false).empty());
  EXPECT_EQ(techPreviewFeatures(project, true), (std::set<std::string>{"alpha", "beta"}));
}

// Loading by name from a folder of either layout, from "project.json" or from one object's file, and
// the errors of each way.
TEST(ProjectLoadingTest, LoadByNameFindsTheObjectInEitherLayout) {
  struct Case {
    std::string path;
    std::string name;
    int32_t error;  // 0: loads
    std::string text;
  };
  const std::string single = fixture("single_file");
  const std::string separated = fixture("separated");
  // The loading rows spell the name in different cases, such as "SINGLE" for the stored "Single",
  // so names match regardless of case. The rows for "Other" expect a different text for each kind
  // of path, which tells which lookup ran. A relationships file belongs to an object but is not
  // the object's own file, so it is refused as unsupported.
  const std::vector<Case> cases = {
      {single, "Single", 0, ""},
      {single, "SINGLE", 0, ""},
      {single + "/project.json", "Single", 0, ""},
      {separated, "separated", 0, ""},
      {separated + "/root-1.json", "Separated", 0, ""},
      {single, "Other", MessageCode::ObjectNotFound,
       "Cannot find project with provided name 'Other' in path " + single + "/project.json"},
      {separated, "Other", MessageCode::ObjectNotFound, "Cannot find object with provided name 'Other.'"},
      {separated + "/root-1.json", "Other", MessageCode::ObjectNotFound,
       "File \"" + separated + "/root-1.json\" does not contain object with name 'Other'."},
      {separated + "/root-1.relationships.json", "Separated", MessageCode::ReadingFile,
       "Unsupported file \""},
      {single, "", MessageCode::EmptyName, "Empty name."},
      {"", "Single", MessageCode::EmptyPath, "Empty path."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " by " + c.name);
    // A new project and message list per row, so a tree or an error left by one row cannot satisfy
    // the checks of the next.
    LoadProject project;
    TrevalonMessages messages;
    const bool ok = project.loadByName(c.path, c.name, messages, nullptr);
    if (c.error == 0) {
      ASSERT_TRUE(ok) << allMessages(messages);
      EXPECT_EQ(project.id().str(), "root-1");
      // Both sides are lowered because the object keeps the name as stored, not as asked for:
      // "SINGLE" still gives a project named "Single".
      EXPECT_EQ(toLower(project.mName), toLower(c.name));
      EXPECT_EQ(project.state(), Loaded);
    } else {
      EXPECT_FALSE(ok);
      ASSERT_FALSE(messages.errors().empty()) << allMessages(messages);
      // Checks the first error, so a later and more general message cannot stand in for the
      // specific one the row expects.
      EXPECT_EQ(messages.errors().front().code(), c.error) << allMessages(messages);
      EXPECT_NE(messages.errors().front().text().find(c.text), std::string::npos) << allMessages(messages);
    }
  }
}
