// Object states, the change hook, copying and assignment, names and save needs of the object roots.
#include "datamodel/core/TrevalonObject.h"

#include <gtest/gtest.h>

#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/SaveFlags.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonUniqueFileObject.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/persistence/FileHelpers.h"
#include "datamodel/persistence/PropertyWriter.h"
#include "datamodel/schema/geometry/Point3d.h"

namespace TrevalonDataModel {
namespace {

// Puts an object into a given state the way loads and saves do.
void enterState(TrevalonObject& object, int32_t state) {
  switch (state) {
    case PartiallyLoaded:
      object.setLoaded(true);
      break;
    case Loaded:
      object.setLoaded(false);
      break;
    case Modified:
      // Modified is reached by way of Loaded, because markModified() leaves a New object New.
      object.setLoaded(false);
      object.markModified();
      break;
    case Saved:
      object.markSaved();
      break;
    // New needs no step, since a freshly made object is already New. The helper therefore expects
    // an object that nothing has touched yet.
    default:
      break;
  }
}

TEST(TrevalonObjectTest, MarkModifiedMovesEveryStateAsDocumented) {
  struct Case {
    int32_t from;
    int32_t to;
  };
  const Case cases[] = {
      {New, New}, {PartiallyLoaded, Modified}, {Loaded, Modified}, {Modified, Modified}, {Saved, Modified}};
  for (const Case& c : cases) {
    TrevalonUniqueObject object;
    enterState(object, c.from);
    ASSERT_EQ(object.state(), c.from);
    // The return value is the state before the call: a Saved object returns Saved and is Modified
    // afterwards.
    EXPECT_EQ(object.markModified(), c.from);
    EXPECT_EQ(object.state(), c.to) << "from " << c.from;
  }
}

TEST(TrevalonObjectTest, SettersMarkLoadedAndSavedObjectsButLeaveNewOnesNew) {
  Point3d fresh;
  // Repeated changes must not move the object on either: after setting 0, 1 and 2 it is still New.
  for (int i = 0; i < 3; ++i) fresh.setX(i);
  EXPECT_EQ(fresh.state(), New);

  for (int32_t state : {Loaded, Saved, PartiallyLoaded}) {
    Point3d point;
    enterState(point, state);
    point.setX(point.getX());  // the same value still marks
    EXPECT_EQ(point.state(), Modified) << state;
  }
}

TEST(TrevalonObjectTest, AssignmentCopiesStateButKeepsTheTargetsFlags) {
  struct Case {
    int32_t source;
    int32_t expected;
  };
  // Only a partly loaded source changes on the way: its target becomes Modified, while the other
  // four states are taken over as they are.
  const Case cases[] = {
      {New, New}, {PartiallyLoaded, Modified}, {Loaded, Loaded}, {Modified, Modified}, {Saved, Saved}};
  for (const Case& c : cases) {
    Point3d source;
    enterState(source, c.source);
    source.setHasSideFiles(true);
    Point3d target;
    // The target starts as Saved, so the New, Loaded and Modified results can only come from the
    // assignment.
    target.markSaved();
    target = source;
    EXPECT_EQ(target.state(), c.expected) << "source state " << c.source;
    // The side file flag was set on the source alone. Assignment leaves the target's own flag,
    // unlike the copy constructor, which takes it over.
    EXPECT_FALSE(target.hasSideFiles());
    // Assignment replaces the id even though the target is no longer New, a state in which setId()
    // would refuse another id.
    EXPECT_EQ(target.id(), source.id());
  }
}

TEST(TrevalonObjectTest, CopyAndCloneKeepIdStateAndFlags) {
  Point3d point(1.0, 2.0, 3.0);
  // The state is set before the flag and the type name. Neither of those two setters marks the
  // object as modified, which is why the copy is expected to be Loaded.
  point.setLoaded(false);
  point.setHasSideFiles(true);
  point.setDerivedTypeName("FuturePoint");

  Point3d copy(point);
  EXPECT_EQ(copy.id(), point.id());
  EXPECT_EQ(copy.state(), Loaded);
  EXPECT_TRUE(copy.hasSideFiles());
  // typeName() reports the name set on the original, so the name of an unknown derived type
  // survives a copy into a plain Point3d.
  EXPECT_EQ(copy.typeName(), "FuturePoint");

  std::shared_ptr<TrevalonObject> clone = point.clone();
  // The cast checks the real C++ class, which typeName() cannot prove because that name can be
  // replaced. The raw pointer is only borrowed and stays valid as long as clone lives.
  auto* clonedPoint = dynamic_cast<Point3d*>(clone.get());
  ASSERT_NE(clonedPoint, nullptr);
  EXPECT_EQ(clonedPoint->id(), point.id());
  EXPECT_EQ(clonedPoint->state(), Loaded);
  EXPECT_TRUE(clonedPoint->equals(point, false, false));
}

TEST(TrevalonObjectTest, NewUniqueObjectsGetDistinctValidIds) {
  TrevalonUniqueObject a;
  TrevalonUniqueObject b("Anything");
  EXPECT_NE(a.id(), b.id());
  // With these flags an empty id would fail, and so would one longer than 36 characters.
  EXPECT_TRUE(TrevalonUniqueId::isValid(a.id().str(), false, true));
  EXPECT_EQ(a.typeName(), "TrevalonUniqueObject");
  // The text given to the constructor does not become the type name.
  EXPECT_EQ(b.typeName(), "TrevalonUniqueObject");
  EXPECT_EQ(a.state(), New);
}

TEST(TrevalonObjectTest, FileNamesFollowTheStorageMode) {
  TrevalonUniqueObject object;
  const std::string id = object.id().str();
  // In the starting mode, Separated, each object has its own files named after its id; 0 asks for
  // the object file and 1 for the relationships file.
  EXPECT_EQ(object.fileName(0), id + ".json");
  EXPECT_EQ(object.fileName(1), id + ".relationships.json");
  object.setStorageMode(2);  // no storage mode: ignored
  EXPECT_EQ(object.storageMode(), StorageMode::Separated);
  object.setStorageMode(StorageMode::SingleFile);
  // In single file mode the id drops out and both kinds of data share one name.
  EXPECT_EQ(object.fileName(0), "project.json");
  EXPECT_EQ(object.fileName(1), "project.json");
}

TEST(TrevalonObjectTest, NeedsSaveOnlySkipsOldObjectsInIncrementalSaves) {
  // Only the incremental flag lets an old object be skipped, and the member flag changes nothing
  // in either direction. A New object has to be saved under every one of these combinations.
  const struct {
    int32_t flags;
    bool oldObjectsNeedSave;
  } kCases[] = {
      // clang-format off
      {SaveFlags::SameFolder, true},
      {SaveFlags::SameFolder | SaveFlags::Member, true},
      {SaveFlags::Incremental, false},
      {SaveFlags::Incremental | SaveFlags::Member, false},
      {SaveFlags::Full, true},
      {SaveFlags::Full | SaveFlags::Member, true},
      // clang-format on
  };
  for (const auto& c : kCases) {
    TrevalonUniqueObject fresh;
    EXPECT_TRUE(fresh.needsSave(c.flags));
    TrevalonUniqueObject loaded;
    // Loaded stands here for an object that is already stored and has not changed since.
    loaded.setLoaded(false);
    EXPECT_EQ(loaded.needsSave(c.flags), c.oldObjectsNeedSave) << c.flags;
  }
}

// The smallest serializer these tests can use: it reports a fixed folder and single file storage,
// and passes properties on to the library's own writer.
class FolderSerializer : public ITrevalonSerializer {
 public:
  const std::string& folder() const override { return folder_; }
  int32_t storageMode() const override { return StorageMode::SingleFile; }
  int32_t saveProperties(TrevalonObject& object, const PropertyTableEntry& tableEntry,
                         TrevalonMessages& messages, int32_t level, int32_t flags,
                         const SaveOptions* options) override {
    // The namespace prefix is needed. Without it the name would be looked up in the class first
    // and find this member function instead of the free one.
    return TrevalonDataModel::saveProperties(object, *this, tableEntry, messages, level, flags, options);
  }
  bool isSameFolder(const std::string& a, const std::string& b) const override { return isSameFile(a, b); }

 private:
  std::string folder_ = "/saved/here";
};

// Adds a log of registered links to the fixed folder serializer, so a test can read which
// relationships an object reported and with which flags.
class RecordingSerializer : public FolderSerializer {
 public:
  int32_t registerRelationship(const std::string& ownerId, const std::string& memberName,
                               const std::string& typeName, const std::string& id, bool isArray,
                               TrevalonMessages&, bool added) override {
    // One link becomes one line, such as "owner centroid Point3d <id> single added", which lets a
    // test compare all arguments at once.
    links.push_back(ownerId + " " + memberName + " " + typeName + " " + id +
                    (isArray ? " array" : " single") + (added ? " added" : ""));
    return 0;
  }
  std::vector<std::string> links;
};

TEST(TrevalonObjectTest, EmbeddedMembersRegisterTheirSingleLink) {
  constexpr int32_t kIncrementalMemberSave = SaveFlags::Incremental | SaveFlags::Member;
  RecordingSerializer serializer;
  TrevalonMessages messages;
  Point3d fresh;
  const std::string id = fresh.id().str();
  // An incremental save reports the new point as added, and the full save below reports the same
  // link without that mark. The member name arrives as "centroid", with a small first letter.
  EXPECT_EQ(fresh.saveRelationship("Centroid", serializer, kIncrementalMemberSave, "owner", messages), 0);
  EXPECT_EQ(fresh.saveRelationship("Centroid", serializer, SaveFlags::Full, "owner", messages), 0);
  // No owner: nothing.
  EXPECT_EQ(fresh.saveRelationship("Centroid", serializer, SaveFlags::Full, "", messages), 0);
  Point3d loaded;
  loaded.setLoaded(false);
  // Needs no save.
  EXPECT_EQ(loaded.saveRelationship("Centroid", serializer, kIncrementalMemberSave, "owner", messages), 0);
  // Four calls returned 0 but only two left a link. A return of 0 therefore does not tell whether
  // a link was registered.
  ASSERT_EQ(serializer.links.size(), 2u);
  EXPECT_EQ(serializer.links[0], "owner centroid Point3d " + id + " single added");
  EXPECT_EQ(serializer.links[1], "owner centroid Point3d " + id + " single");
}

TEST(TrevalonObjectTest, BaseSaveRefusesPartlyLoadedObjects) {
  FolderSerializer serializer;
  TrevalonMessages messages;
  TrevalonUniqueObject partly;
  partly.setLoaded(true);
  // The qualified call runs the base version of save() directly, past any override in a derived
  // class.
  EXPECT_EQ(partly.TrevalonObject::save(endProperty(), serializer, messages, 0, SaveFlags::Full, "", nullptr),
            MessageCode::NotFullyLoaded);
  // A refused save leaves the state alone and files one error that carries the object's id, so the
  // object does not pass for saved.
  EXPECT_EQ(partly.state(), PartiallyLoaded);
  ASSERT_EQ(messages.errors().size(), 1u);
  EXPECT_EQ(messages.errors()[0].text(), "Project is not fully loaded");
  EXPECT_EQ(messages.errors()[0].objectId(), partly.id().str());

  TrevalonUniqueObject loaded;
  loaded.setLoaded(false);
  EXPECT_EQ(loaded.TrevalonObject::save(endProperty(), serializer, messages, 0, SaveFlags::Full, "", nullptr),
            MessageCode::Ok);
  // Success moves the object to Saved and copies the serializer's folder and storage mode into it;
  // the mode was Separated before.
  EXPECT_EQ(loaded.state(), Saved);
  EXPECT_EQ(loaded.folder(), "/saved/here");
  EXPECT_EQ(loaded.storageMode(), StorageMode::SingleFile);
}

TEST(TrevalonObjectTest, MessagesNameTheObjectAndItsStoredTypeName) {
  TrevalonMessages messages;
  Point3d point;
  point.setDerivedTypeName("NewerPoint");
  EXPECT_EQ(point.addMessage(messages, MessageCode::FutureObjectLoaded, "note"),
            MessageCode::FutureObjectLoaded);
  ASSERT_EQ(messages.infos().size(), 1u);
  EXPECT_EQ(messages.infos()[0].objectId(), point.id().str());
  EXPECT_EQ(messages.infos()[0].objectType(), "NewerPoint");
  // A type name given here takes the place of the object's own in the message. Without it the
  // stored name is used, "NewerPoint" above.
  point.addMessage(messages, MessageCode::ReadingJson, "fixed", "TrevalonCache");
  EXPECT_EQ(messages.errors()[0].objectType(), "TrevalonCache");
}

TEST(TrevalonObjectTest, FileObjectsAreUniqueObjectsThatStartPersistent) {
  TrevalonUniqueFileObject file;
  EXPECT_EQ(file.getPersistence().value(), PersistenceType::Persistent);
  EXPECT_EQ(file.typeName(), "TrevalonUniqueObject");
  // Loading first makes a change visible. On a New object the state would stay New whether or not
  // a setter marks it.
  file.setLoaded(false);
  file.setPersistenceFromName("transient");  // names are exact here
  // The lower-case name matches nothing, so the value stays Persistent and the state stays Loaded.
  // No error is reported, so a caller has to compare the value.
  EXPECT_EQ(file.getPersistence().value(), PersistenceType::Persistent);
  EXPECT_EQ(file.state(), Loaded);
  file.setPersistence(PersistenceType::Transient);
  EXPECT_EQ(file.getPersistence().value(), PersistenceType::Transient);
  EXPECT_EQ(file.state(), Modified);
}

TEST(TrevalonObjectTest, SetIdOnlyReplacesTheIdOfNewObjects) {
  TrevalonUniqueObject object;
  // Even a New object refuses an empty id and one with an underscore, and takes only a valid,
  // defined text.
  EXPECT_FALSE(object.setId(""));
  EXPECT_FALSE(object.setId("a_b"));
  EXPECT_TRUE(object.setId("ABC-1"));
  EXPECT_EQ(object.id().str(), "ABC-1");
  object.setLoaded(false);
  EXPECT_FALSE(object.setId("other"));
  // Once loaded, the object accepts only the id it already has through this call: the same text
  // returns true, another returns false and changes nothing.
  EXPECT_TRUE(object.setIdUnchecked("ABC-1"));
  EXPECT_FALSE(object.setIdUnchecked("other"));
  EXPECT_EQ(object.id().str(), "ABC-1");
}

}  // namespace
}  // namespace TrevalonDataModel
