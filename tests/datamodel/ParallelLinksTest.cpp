// An array of many links loads on several threads: the objects, their states and the messages (in
// filing order, as a listener sees them) must be those of the load one link after the other, which
// the same folder gives when the process is held to one CPU. The folders hold the links' faults and
// notes: unknown classes, unknown attributes, a repeated link, a missing file, a link back to the root,
// an entry of the wrong id.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/core/UsableCpus.h"
#include "datamodel/persistence/ParallelLinks.h"
#include "datamodel/persistence/TrevalonCache.h"
#include "tests/datamodel/LoadingTestClasses.h"
#include "tests/support/TempFolder.h"

using namespace TrevalonDataModel;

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

std::string describeLoad(const orvtest::TempFolder& folder, const Case& c) {
  LoadProject project;
  TrevalonMessages messages;
  std::string heard;
  messages.setListener([&heard](const TrevalonMessage& message) {
    heard += std::to_string(message.code()) + " [" + message.objectType() + " " + message.objectId() + "] " +
             message.text() + "\n";
  });
  const bool ok = project.openProject(folder.path().string(), messages, nullptr);
  EXPECT_EQ(ok, c.opens);
  EXPECT_EQ(project.mApplications.size(), c.held);
  Description description;
  visitObjectTree(project, description);
  return std::string(ok ? "opened\n" : "failed\n") + heard + "--\n" +
         messages.toText(true, true, true, true) + "\n--\napplications state " +
         std::to_string(project.mApplications.state()) + ", " + std::to_string(project.mApplications.size()) +
         " held\n" + description.text();
}

// The calling thread, and the threads it starts, held to one CPU while one lives.
class OneCpu {
 public:
  OneCpu() {
    CPU_ZERO(&before_);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(std::max(::sched_getcpu(), 0), &one);
    held_ = ::sched_getaffinity(0, sizeof before_, &before_) == 0 &&
            ::sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OneCpu() {
    if (held_) ::sched_setaffinity(0, sizeof before_, &before_);
  }
  bool held() const { return held_; }

 private:
  cpu_set_t before_;
  bool held_ = false;
};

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
    if (usableCpus() > 1) {
      // The case is one the threads take.
      std::vector<std::string> ids;
      TrevalonCacheResult made = TrevalonCache::create(folder.path().string(), "loadproject", ids, "", false);
      ASSERT_NE(made.second, nullptr);
      EXPECT_GT(parallelLinkThreads(*made.second, kApplications, nullptr), 1u);
    }
    std::string serial;
    {
      const OneCpu pinned;
      ASSERT_TRUE(pinned.held());
      ASSERT_EQ(usableCpus(), 1u);
      serial = describeLoad(folder, c);
    }
    EXPECT_EQ(describeLoad(folder, c), serial);
  }
}
