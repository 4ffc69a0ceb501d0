// An array of many links loads on several threads: the objects, their states, the messages (in
// filing order, as a listener sees them) and the files a save of what was loaded writes must be those
// of the load one link after the other, which the same folder gives when the process is held to one
// CPU. The folders hold the links' faults and notes: unknown classes, unknown attributes, a repeated
// link, a missing file, a link back to the root, an entry of the wrong id; and the bound on link
// loads, which a folder of many objects each held once stays under, and objects linked along very
// many paths meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/core/MessageCode.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/core/TypeFactory.h"
#include "datamodel/core/UsableCpus.h"
#include "datamodel/persistence/ParallelLinks.h"
#include "datamodel/persistence/TrevalonCache.h"
#include "tests/datamodel/LoadingTestClasses.h"
#include "tests/support/OneCpu.h"
#include "tests/support/TempFolder.h"

using namespace TrevalonDataModel;
using orvtest::OneCpu;

namespace {

constexpr int kApplications = 400;

// The faults and notes a folder holds; -1 or 0 for none.
struct Case {
  const char* name;
  int unknownTypeEvery = 0;     // every n-th application's class is unknown (link and file)
  int extraAttributeEvery = 0;  // every n-th item has an attribute its class does not know
  int repeated = -1;            // this application's link comes a second time, after the 200th
  int missing = -1;             // this application has no file
  int linksRoot = -1;           // this application links the root as its second item
  int wrongId = -1;             // this application's first item file holds another id
  bool opens = true;
  size_t held = kApplications;  // applications the root holds after the load
};

std::string itemId(int app, int item) { return "item-" + std::to_string(app) + "-" + std::to_string(item); }

std::string link(const std::string& type, const std::string& id) {
  return R"({"type": ")" + type + R"(", "id": ")" + id + R"("})";
}

void writeEntry(const orvtest::TempFolder& folder, const std::string& fileId, const std::string& type,
                const std::string& id, const std::string& attributes) {
  orvtest::writeFile(folder / (fileId + ".json"), R"({"data": [{"type": ")" + type + R"(", "id": ")" + id +
                                                      R"(", "attributes": {)" + attributes + "}}]}");
}

void writeLinks(const orvtest::TempFolder& folder, const std::string& owner, const std::string& member,
                const std::vector<std::string>& links) {
  std::string data;
  for (const std::string& one : links) data += (data.empty() ? "" : ", ") + one;
  orvtest::writeFile(folder / (owner + ".relationships.json"),
                     R"({"relationships": {")" + member + R"(": {"data": [)" + data + "]}}}");
}

void makeFolder(const orvtest::TempFolder& folder, const Case& c) {
  writeEntry(folder, "root-1", "LoadProject", "root-1", R"("Name": "Many", "Version": "14.159.1")");
  std::vector<std::string> applications;
  for (int a = 0; a < kApplications; ++a) {
    const std::string id = "app-" + std::to_string(a);
    const bool unknown = c.unknownTypeEvery > 0 && a % c.unknownTypeEvery == 0;
    const std::string type = unknown ? "FutureApplicationData" : "ApplicationData";
    applications.push_back(link(type, id));
    if (a == 200 && c.repeated >= 0)
      applications.push_back(link("ApplicationData", "app-" + std::to_string(c.repeated)));
    if (a != c.missing)
      writeEntry(folder, id, type, id, R"("Name": "application )" + std::to_string(a) + "\"");
    std::vector<std::string> items;
    for (int i = 0; i < 2; ++i) {
      const std::string item = itemId(a, i);
      const bool extra = c.extraAttributeEvery > 0 && (a * 2 + i) % c.extraAttributeEvery == 5;
      const std::string stored = a == c.wrongId && i == 0 ? "someone-else" : item;
      writeEntry(folder, item, "ApplicationDataItem", stored,
                 R"("Name": "item )" + std::to_string(i) + R"(", "Value": )" + std::to_string(a * 2 + i) +
                     (extra ? R"(, "Later": true)" : ""));
      items.push_back(link("ApplicationDataItem", a == c.linksRoot && i == 1 ? "root-1" : item));
    }
    writeLinks(folder, id, "data", items);
  }
  writeLinks(folder, "root-1", "applications", applications);
}

// What a load gives, as text: its outcome, every message as the listener saw it, the lists, and
// every object reached with its class, id and state.
class Description : public TrevalonObjectVisitor {
 public:
  void visitUniqueObject(TrevalonUniqueObject& object, ObjectPath&) override {
    text_ += object.typeName() + " " + object.id().str() + " " + std::to_string(object.state()) + "\n";
  }
  std::string& text() { return text_; }

 private:
  std::string text_;
};

// Every file under folder by its path there, with its bytes.
using Files = std::map<std::string, std::string>;
Files filesUnder(const std::filesystem::path& folder) {
  Files files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      files[entry.path().lexically_relative(folder).string()] = orvtest::readFile(entry.path());
  }
  return files;
}

// The first path whose bytes differ between two sets of files (or that one lacks); empty when none.
std::string firstDifference(const Files& one, const Files& other) {
  for (const auto& [name, bytes] : one) {
    auto found = other.find(name);
    if (found == other.end() || found->second != bytes) return name;
  }
  for (const auto& [name, bytes] : other) {
    if (one.count(name) == 0) return name;
  }
  return std::string();
}

struct Load {
  bool ok = false;
  size_t held = 0;
  // The outcome, every message as the listener saw it, the lists, and every object reached with its
  // class, id and state.
  std::string text;
  // What a save of an opened project writes, in either layout, into a new folder.
  Files saved;
  std::vector<TrevalonMessage> errors;
};

// Loads folder, and saves what opened when resave is set.
Load load(const orvtest::TempFolder& folder, bool resave) {
  Load result;
  LoadProject project;
  TrevalonMessages messages;
  std::string heard;
  messages.setListener([&heard](const TrevalonMessage& message) {
    heard += std::to_string(message.code()) + " [" + message.objectType() + " " + message.objectId() + "] " +
             message.text() + "\n";
  });
  result.ok = project.openProject(folder.path().string(), messages, nullptr);
  result.held = project.mApplications.size();
  result.errors = messages.errors();
  Description description;
  visitObjectTree(project, description);
  result.text = std::string(result.ok ? "opened\n" : "failed\n") + heard + "--\n" +
                messages.toText(true, true, true, true) + "\n--\napplications state " +
                std::to_string(project.mApplications.state()) + ", " +
                std::to_string(project.mApplications.size()) + " held\n" + description.text();
  if (!result.ok || !resave) return result;
  const orvtest::TempFolder out("resaved");
  for (const int32_t layout : {StorageMode::Separated, StorageMode::SingleFile}) {
    const std::string name = layout == StorageMode::Separated ? "separated" : "single";
    TrevalonMessages saving;
    EXPECT_TRUE(project.saveProject((out / name).string(), saving, layout, nullptr)) << name;
  }
  result.saved = filesUnder(out.path());
  return result;
}

// Loads folder held to one CPU and then on all CPUs.
std::pair<Load, Load> loadOnOneCpuAndAll(const orvtest::TempFolder& folder, size_t links, bool resave) {
  if (usableCpus() > 1) {
    // The folder is one the threads take.
    std::vector<std::string> ids;
    TrevalonCacheResult made = TrevalonCache::create(folder.path().string(), "loadproject", ids, "", false);
    EXPECT_NE(made.second, nullptr);
    if (made.second != nullptr) {
      EXPECT_GT(parallelLinkThreads(*made.second, links, nullptr), 1u);
    }
  }
  Load serial;
  {
    const OneCpu pinned;
    EXPECT_TRUE(pinned.held());
    EXPECT_EQ(usableCpus(), 1u);
    serial = load(folder, resave);
  }
  return {serial, load(folder, resave)};
}

// An application whose list "Next" links further nodes: a lattice of them reaches its last level
// along exponentially many paths.
class LatticeNode : public ApplicationData {
 public:
  LatticeNode() : ApplicationData("LatticeNode") {}
  std::string typeName() const override { return "LatticeNode"; }
  std::shared_ptr<TrevalonObject> clone() const override { return std::make_shared<LatticeNode>(*this); }
  PropertyTableEntry propertyTable() const override { return staticPropertyTable(); }
  static PropertyTableEntry staticPropertyTable() {
    static constexpr PropertyDescriptor table[] = {
        makeProperty<&LatticeNode::mNext>("Next"),
        endProperty(),
    };
    return {table, &ApplicationData::staticPropertyTable};
  }

  TrevalonObjectsArray<ApplicationData> mNext;
};

const bool latticeNodeRegistered =
    (registerTypes({{"latticenode", [] { return std::make_shared<LatticeNode>(); }}}), true);

// A root linking the nodes "first-0" to "first-<first - 1>", each linking `next`.
void makeRootOfNodes(const orvtest::TempFolder& folder, int first, const std::vector<std::string>& next) {
  writeEntry(folder, "root-1", "LoadProject", "root-1", R"("Name": "Nodes", "Version": "14.159.1")");
  std::vector<std::string> firsts;
  for (int i = 0; i < first; ++i) {
    const std::string id = "first-" + std::to_string(i);
    firsts.push_back(link("LatticeNode", id));
    writeEntry(folder, id, "LatticeNode", id, R"("Name": "first")");
    if (!next.empty()) writeLinks(folder, id, "next", next);
  }
  writeLinks(folder, "root-1", "applications", firsts);
}

// The root links `first` nodes; each of them links both nodes of the next level, and each node of a
// level both nodes of the level after it, to `levels` levels: every first node reaches the last level
// along 2^levels paths.
void makeLattice(const orvtest::TempFolder& folder, int first, int levels) {
  auto levelLinks = [](int level) {
    return std::vector<std::string>{link("LatticeNode", "node-" + std::to_string(level) + "-a"),
                                    link("LatticeNode", "node-" + std::to_string(level) + "-b")};
  };
  makeRootOfNodes(folder, first, levelLinks(1));
  for (int level = 1; level <= levels; ++level) {
    for (const char* side : {"a", "b"}) {
      const std::string id = "node-" + std::to_string(level) + "-" + side;
      writeEntry(folder, id, "LatticeNode", id, R"("Name": "node")");
      if (level < levels) writeLinks(folder, id, "next", levelLinks(level + 1));
    }
  }
}

// The root links `first` nodes, of which first-<at> leads a chain of nodes: `length` long, or back
// to first-<at> after two nodes (length 0).
void makeChain(const orvtest::TempFolder& folder, int first, int at, int length) {
  makeRootOfNodes(folder, first, {});
  const std::string head = "first-" + std::to_string(at);
  const int nodes = length > 0 ? length : 2;
  std::string previous = head;
  for (int n = 1; n <= nodes; ++n) {
    const std::string id = "chain-" + std::to_string(n);
    writeLinks(folder, previous, "next", {link("LatticeNode", id)});
    writeEntry(folder, id, "LatticeNode", id, R"("Name": "chain")");
    previous = id;
  }
  if (length == 0) writeLinks(folder, previous, "next", {link("LatticeNode", head)});
}

// Far below the least bound of a real load, so that small folders show what large ones do.
constexpr size_t kLoweredFloor = 100;

}  // namespace

TEST(ParallelLinksTest, ManyLinksLoadAsOneAfterTheOther) {
  const Case cases[] = {
      {"clean"},
      {"notes", 37, 53, 5},
      {"a missing file stops the load", 37, 53, 5, 250, -1, -1, false, 250},
      {"a link back to the root stops the load", 0, 0, -1, -1, 300, -1, false, 300},
      {"an entry of another id stops the load", 0, 0, -1, -1, -1, 123, false, 123},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orvtest::TempFolder folder("parallel-links");
    makeFolder(folder, c);
    const auto [serial, parallel] = loadOnOneCpuAndAll(folder, kApplications, true);
    for (const Load* each : {&serial, &parallel}) {
      EXPECT_EQ(each->ok, c.opens);
      EXPECT_EQ(each->held, c.held);
    }
    EXPECT_EQ(parallel.text, serial.text);
    // An opened project saves the same bytes whichever load made it.
    if (c.opens) {
      EXPECT_GT(serial.saved.size(), static_cast<size_t>(kApplications));
    }
    EXPECT_EQ(firstDifference(parallel.saved, serial.saved), "");
  }
}

// A folder of 1,201 objects, each held once, makes twelve times more link loads than the lowered
// floor of the bound: the bound grows with the folder, and it opens.
TEST(ParallelLinksTest, AFolderOfObjectsEachHeldOnceOpensPastTheFloorOfTheBound) {
  const TrevalonCache::LeastLinkLoadsForTests lowered(kLoweredFloor);
  orvtest::TempFolder folder("link-bound");
  makeFolder(folder, Case{"clean"});
  const auto [serial, parallel] = loadOnOneCpuAndAll(folder, kApplications, false);
  for (const Load* each : {&serial, &parallel}) {
    EXPECT_TRUE(each->ok) << each->text.substr(0, 2000);
    EXPECT_EQ(each->held, static_cast<size_t>(kApplications));
  }
  EXPECT_EQ(parallel.text, serial.text);
}

// Objects reached along very many paths load once for each path: the bound, a multiple of the
// folder's objects, ends the load with a message that names it, where the loads of the first nodes
// add up past it (each one's walk stays under it) and where one first node alone passes it.
TEST(ParallelLinksTest, ObjectsLinkedAlongVeryManyPathsMeetTheBound) {
  struct LatticeCase {
    const char* what;
    int levels;
  };
  const LatticeCase cases[] = {
      {"the first nodes' loads add up past the bound", 6},
      {"one first node's loads pass the bound", 12},
  };
  constexpr int kFirst = 160;
  const TrevalonCache::LeastLinkLoadsForTests lowered(kLoweredFloor);
  for (const LatticeCase& c : cases) {
    SCOPED_TRACE(c.what);
    orvtest::TempFolder folder("lattice");
    makeLattice(folder, kFirst, c.levels);
    const size_t objects = 1 + kFirst + 2 * static_cast<size_t>(c.levels);
    const size_t bound = objects * TrevalonCache::linkLoadsPerObject;
    // Each first node loads itself and 2 + 4 + ... + 2^levels lattice nodes.
    const size_t perFirst = (size_t{2} << c.levels) - 1;
    ASSERT_GT(bound, kLoweredFloor);
    ASSERT_EQ(perFirst < bound, c.levels == 6);
    const auto [serial, parallel] = loadOnOneCpuAndAll(folder, kFirst, false);
    for (const Load* each : {&serial, &parallel}) {
      EXPECT_FALSE(each->ok);
      // The root counts one load; the first nodes before the failing one loaded whole.
      EXPECT_EQ(each->held, (bound - 1) / perFirst);
      ASSERT_FALSE(each->errors.empty());
      const TrevalonMessage& first = each->errors.front();
      EXPECT_EQ(first.code(), MessageCode::ReadingObject);
      EXPECT_NE(
          first.text().find("is not loaded: the load has made " + std::to_string(bound) + " link loads"),
          std::string::npos)
          << first.text();
      EXPECT_EQ(first.text().find("cyclic"), std::string::npos) << first.text();
    }
    EXPECT_EQ(parallel.text, serial.text);
  }
}

// A link back into the chain being loaded and a chain too deep each end the load with a message that
// names the limit met, on one CPU and on all.
TEST(ParallelLinksTest, ACycleAndAChainTooDeepAreToldApart) {
  struct ChainCase {
    const char* what;
    int length;
    const char* text;
  };
  const ChainCase cases[] = {
      {"a cycle", 0,
       "Object \"first-37\" is linked more than once in one chain of links (a cyclic link), from object: "
       "chain-2"},
      // The root, first-37 and 254 chain nodes fill the chain.
      {"a chain too deep", 300,
       "Object \"chain-255\" is linked too deeply (more than 256 objects in one chain of links), from "
       "object: "
       "chain-254"},
  };
  constexpr int kFirst = 160;
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.what);
    orvtest::TempFolder folder("chain");
    makeChain(folder, kFirst, 37, c.length);
    const auto [serial, parallel] = loadOnOneCpuAndAll(folder, kFirst, false);
    for (const Load* each : {&serial, &parallel}) {
      EXPECT_FALSE(each->ok);
      EXPECT_EQ(each->held, 37u);
      ASSERT_FALSE(each->errors.empty());
      EXPECT_EQ(each->errors.front().code(), MessageCode::ReadingObject);
      EXPECT_EQ(each->errors.front().text(), c.text);
    }
    EXPECT_EQ(parallel.text, serial.text);
  }
}
