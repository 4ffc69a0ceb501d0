// What the executor finds in a work folder after a run: known output files by their known names, the
// result folder, and the mesh manifest sums.
#include <gtest/gtest.h>

#include <climits>

#include "Solver/InterruptionMonitor.h"
#include "Solver/TRUVOExecutor.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;

class TRUVOExecutorOutputFilesTest : public ::testing::Test {
 protected:
  // Builds a new executor on each call, over the same folder and monitor, so a test can change the
  // folder between calls and ask again. The executor gets a pointer to monitor_, which the fixture
  // keeps alive for the whole test.
  TRUVOExecutor executor() {
    return TRUVOExecutor(
        TRUVOExecutor::Options(TRUVOExecutor::Results, ORV_TOOLS_DIR, temp_.path(), {}, "id", false, false),
        &monitor_);
  }
  orvtest::TempFolder temp_{"outputs"};
  InterruptionMonitor monitor_;
};

// Entries as "known -> actual flag", in the collection's order.
std::vector<std::string> describe(const std::optional<TRUVOExecutor::OutputFiles>& files) {
  std::vector<std::string> out;
  // No collection and an empty one both give an empty list; a test that must tell them apart
  // checks has_value() itself.
  if (!files) return out;
  for (const auto& [known, file] : files->files) {
    out.push_back(known.string() + " -> " + file.actualName.string() + " " + std::to_string(file.flag));
  }
  return out;
}

TEST_F(TRUVOExecutorOutputFilesTest, KnownNamesAreFoundWhateverTheirCase) {
  struct Case {
    const char* what;
    std::vector<std::string> present;
    int meshKind;
    std::vector<std::string> expected;
  };
  // The left side is the known spelling and the right side the name on disk: summary.XML is listed
  // as "summary.xml -> summary.XML". Uppercase sorts before lowercase, so Solver.log precedes
  // dbg-trace.txt. Names that are neither known nor start with dbg-, such as other.txt, are left
  // out.
  const std::vector<Case> cases = {
      {"case-insensitive lookup, dbg- files",
       {"summary.XML", "Solver.log", "dbg-trace.txt", "other.txt"},
       1,
       {"Solver.log -> Solver.log 1", "dbg-trace.txt -> dbg-trace.txt 0", "summary.xml -> summary.XML 1"}},
      {"the dbg- prefix is case-sensitive", {"DBG-x", "PLINDO.OUT"}, 1, {"plindo.out -> PLINDO.OUT 0"}},
      {"mesh kind picks its folder", {"surface/", "volume/"}, 0, {"surface -> surface 0"}},
      {"other mesh kinds take no folder", {"surface/", "volume/"}, 7, {}},
      {"nothing known", {"readme.txt"}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orvtest::TempFolder folder("outputs-case");
    for (const std::string& name : c.present) {
      // A trailing slash in a case's name asks for a folder instead of a file.
      if (name.ends_with("/")) {
        fs::create_directories(folder / name);
      } else {
        orvtest::writeFile(folder / name, "x");
      }
    }
    // Made here and not by executor(), because each case has a folder of its own and leftovers of
    // an earlier case would change the result.
    TRUVOExecutor e(
        TRUVOExecutor::Options(TRUVOExecutor::Results, ORV_TOOLS_DIR, folder.path(), {}, "id", false, false),
        &monitor_);
    const auto files = e.collectOutputFiles(c.meshKind);
    EXPECT_EQ(describe(files), c.expected);
    // When nothing matches, the result is absent, not a collection without entries.
    EXPECT_EQ(files.has_value(), !c.expected.empty());
  }
}

// Names that differ only in case are two files on this file system and are both kept; only two names
// of one file are refused.
TEST_F(TRUVOExecutorOutputFilesTest, NamesDifferingOnlyInCaseFailOnlyWhenTheyAreOneFile) {
  // How the second name comes to exist beside the first, which is always a plain file.
  enum class Second { file, hardLink, symbolicLink };
  struct Case {
    const char* what;
    std::string first;
    std::string second;
    Second kind;
    std::vector<std::string> expected;  // empty: refused
  };
  // For a known name one of two differing files is listed, under the known spelling. Each dbg-
  // file is listed under its own name, so both appear. The last row uses Notes.txt, which is no
  // known output, so the refusal also covers files that would not be collected.
  const std::vector<Case> cases = {
      {"two files, the known spelling wins",
       "Summary.xml",
       "summary.xml",
       Second::file,
       {"summary.xml -> summary.xml 1"}},
      {"two files, neither the known spelling",
       "Summary.xml",
       "SUMMARY.xml",
       Second::file,
       {"summary.xml -> SUMMARY.xml 1"}},
      {"two dbg- files are both taken",
       "dbg-Notes.txt",
       "dbg-notes.txt",
       Second::file,
       {"dbg-Notes.txt -> dbg-Notes.txt 0", "dbg-notes.txt -> dbg-notes.txt 0"}},
      {"a hard link", "Summary.xml", "summary.xml", Second::hardLink, {}},
      {"a link to the other", "Notes.txt", "notes.txt", Second::symbolicLink, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orvtest::TempFolder folder("outputs-case-clash");
    orvtest::writeFile(folder / c.first, "a");
    switch (c.kind) {
      case Second::file:
        orvtest::writeFile(folder / c.second, "b");
        break;
      case Second::hardLink:
        fs::create_hard_link(folder / c.first, folder / c.second);
        break;
      case Second::symbolicLink:
        // The target is a bare name, which resolves from the link's own folder and so points at
        // the first file.
        fs::create_symlink(c.first, folder / c.second);
        break;
    }
    TRUVOExecutor e(
        TRUVOExecutor::Options(TRUVOExecutor::Results, ORV_TOOLS_DIR, folder.path(), {}, "id", false, false),
        &monitor_);
    // An empty expectation means that collecting must throw, so the loop leaves here for the other
    // cases.
    if (!c.expected.empty()) {
      EXPECT_EQ(describe(e.collectOutputFiles(1)), c.expected);
      continue;
    }
    try {
      e.collectOutputFiles(1);
      ADD_FAILURE() << "no exception";
    } catch (const TRUVOExecutor::Exception& error) {
      EXPECT_STREQ(error.what(), "Two output filenames differed only in case; unable to collect results");
    }
  }
}

TEST_F(TRUVOExecutorOutputFilesTest, ResultFolderListsItsEntriesByFullPath) {
  // A missing result folder and an empty one both count as no results; the first entry makes the
  // difference.
  EXPECT_FALSE(executor().trvResultFiles().has_value());
  fs::create_directories(temp_ / "trvResults");
  EXPECT_FALSE(executor().trvResultFiles().has_value());
  orvtest::writeFile(temp_ / "trvResults" / "project.json", "{}");
  // A subfolder is listed as one entry of its own. It is made after project.json but expected
  // before it, so the order isn't that of creation.
  fs::create_directories(temp_ / "trvResults" / "objects");
  const auto files = executor().trvResultFiles();
  ASSERT_TRUE(files.has_value());
  // The extra parentheses keep the commas of the braced list from splitting the macro's arguments.
  EXPECT_EQ(describe(files), (std::vector<std::string>{
                                 (temp_ / "trvResults" / "objects").string() + " -> " +
                                     (temp_ / "trvResults" / "objects").string() + " 0",
                                 (temp_ / "trvResults" / "project.json").string() + " -> " +
                                     (temp_ / "trvResults" / "project.json").string() + " 0",
                             }));
  // Both paths are given although neither file has been created in this folder.
  EXPECT_EQ(executor().plindoAdpJsonPath(), temp_ / "plindo_adp.json");
  EXPECT_EQ(executor().stdoutStderrPath(), temp_ / "stdout-stderr.txt");
}

// The work folder may be open to others: a result folder that is a link leads outside it and is none.
TEST_F(TRUVOExecutorOutputFilesTest, AResultFolderThatIsALinkIsNone) {
  orvtest::TempFolder outside("outside-results");
  orvtest::writeFile(outside / "project.json", "{}");
  // The link's target holds a project.json, so following the link would give a collection; an
  // absent result shows that the link itself is turned down.
  fs::create_directory_symlink(outside.path(), temp_ / "trvResults");
  EXPECT_FALSE(executor().trvResultFiles().has_value());
}

TEST_F(TRUVOExecutorOutputFilesTest, MeshManifestSums) {
  struct Case {
    const char* what;
    std::string surface;  // empty: no file
    std::string volume;
    std::optional<std::pair<int, int>> expected;  // elements, nodes
    const char* error;                            // expected exception text, or null
  };
  // Gives 10 + 5 = 15 elements and 4 + 3 = 7 nodes; the comment and the Skip element with its 99s
  // must add nothing.
  const std::string twoBodies =
      R"(<MeshModel><BodyMesh numElements="10" numNodes="4"/><!-- c --><Skip numElements="99" numNodes="99"/>)"
      R"(<BodyMesh numElements="5" numNodes="3"/></MeshModel>)";
  // No manifest gives no counts, while a manifest without bodies gives 0 and 0. With both
  // manifests present the surface one is used alone: 1 and 2, not 16 and 9. Twice 2147483647 would
  // be 4294967294, beyond an int, so the element sum stops at INT_MAX while the node sum still
  // reaches 2.
  const std::vector<Case> cases = {
      {"no manifest", "", "", std::nullopt, nullptr},
      {"volume sums", "", twoBodies, std::pair{15, 7}, nullptr},
      {"surface wins over volume", R"(<MeshModel><BodyMesh numElements="1" numNodes="2"/></MeshModel>)",
       twoBodies, std::pair{1, 2}, nullptr},
      {"no bodies", "", "<MeshModel/>", std::pair{0, 0}, nullptr},
      {"sums stay in range", "",
       R"(<MeshModel><BodyMesh numElements="2147483647" numNodes="1"/><BodyMesh numElements="2147483647" numNodes="1"/></MeshModel>)",
       std::pair{INT_MAX, 2}, nullptr},
      {"malformed", "", "<MeshModel><BodyMesh", std::nullopt, "Malformed mesh manifest"},
      {"wrong root", "", "<meshModel/>", std::nullopt,
       "Mesh manifest was missing root \"MeshModel\" element"},
      {"missing attribute", "", R"(<MeshModel><BodyMesh numElements="3"/></MeshModel>)", std::nullopt,
       "Error parsing XML:  missing a numNodes attribute\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orvtest::TempFolder folder("manifest-case");
    if (!c.surface.empty()) orvtest::writeFile(folder / "surface" / "meshManifest.xml", c.surface);
    if (!c.volume.empty()) orvtest::writeFile(folder / "volume" / "meshManifest.xml", c.volume);
    TRUVOExecutor e(
        TRUVOExecutor::Options(TRUVOExecutor::Results, ORV_TOOLS_DIR, folder.path(), {}, "id", false, false),
        &monitor_);
    if (c.error != nullptr) {
      try {
        e.readMeshManifests();
        ADD_FAILURE() << "no exception";
      } catch (const std::exception& ex) {
        // Caught by the base class, so the exact text is pinned, including the newline that ends
        // one of them, but not the exception's type.
        EXPECT_STREQ(ex.what(), c.error);
      }
      continue;
    }
    const auto counts = e.readMeshManifests();
    // Has to be an ASSERT: counts without an expectation would otherwise lead to reading an empty
    // optional below.
    ASSERT_EQ(counts.has_value(), c.expected.has_value());
    if (counts) {
      EXPECT_EQ(counts->elements, c.expected->first);
      EXPECT_EQ(counts->nodes, c.expected->second);
    }
  }
}

}  // namespace
}  // namespace ORVELKASTOSolver
