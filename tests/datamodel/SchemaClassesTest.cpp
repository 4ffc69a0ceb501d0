// The generated classes and enumerations of the attribute base, application data, pairs, primitive
// geometric values, study types and solve states: defaults, constructors, copies, clones,
// comparison, accessors, and reading from JSON entries.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstring>

#include "datamodel/core/DeterministicMode.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TypeFactory.h"
#include "datamodel/persistence/TrevalonCache.h"
#include "datamodel/schema/common/ApplicationData.h"
#include "datamodel/schema/common/ApplicationDataItem.h"
#include "datamodel/schema/common/Attribute.h"
#include "datamodel/schema/common/AttributeAssignment.h"
#include "datamodel/schema/common/AttributeGeometryAssignment.h"
#include "datamodel/schema/common/AttributeType.h"
#include "datamodel/schema/common/PairFloat64.h"
#include "datamodel/schema/geometry/Dim3Int64.h"
#include "datamodel/schema/geometry/GeometryIdealizationBase.h"
#include "datamodel/schema/geometry/GeometryReference.h"
#include "datamodel/schema/geometry/Plane3d.h"
#include "datamodel/schema/geometry/PlaneType.h"
#include "datamodel/schema/geometry/Point2d.h"
#include "datamodel/schema/geometry/Point3d.h"
#include "datamodel/schema/geometry/PointVectorsPlane3d.h"
#include "datamodel/schema/geometry/Vector3d.h"
#include "datamodel/schema/studies/SimulationType.h"
#include "datamodel/schema/studies/SolveStateType.h"
#include "tests/datamodel/EnumParseTestSupport.h"
#include "tests/datamodel/JsonTestSupport.h"

namespace TrevalonDataModel {
namespace {

using orvtest::expectParses;
using orvtest::parseJson;

// Exercises the schema classes from the outside: objects are built, copied, compared or loaded
// from JSON, then checked through their getters, ids, states and property tables. Loading tests
// put JSON entries in a cache, fetch the owner's entry or parse one directly, and pass both to
// load, which follows links back into the cache. Two things outlast a single test: the
// deterministic id mode with its counters, and the unknown enumeration names kept by the process.
// The first is therefore reset and switched off where it is used, and exact numbers for kept names
// depend on which names were parsed before.
std::vector<std::string> keysOf(const TrevalonObject& object) {
  std::vector<std::string> keys;
  // The table has no stored length: the walk stops at the record whose isEnd() is true. A class
  // without keys of its own, such as GeometryIdealizationBase, starts with that record and gives
  // an empty vector. Inherited keys such as "Id" are not visited, because they sit in the table
  // behind baseGetter.
  for (const PropertyDescriptor* r = object.propertyTable().table; !r->isEnd(); ++r) keys.push_back(r->name);
  return keys;
}

// Walks the same records in the same order as keysOf, so the entry at one index in both results
// describes one property.
std::vector<PropertyKind> kindsOf(const TrevalonObject& object) {
  std::vector<PropertyKind> kinds;
  for (const PropertyDescriptor* r = object.propertyTable().table; !r->isEnd(); ++r) kinds.push_back(r->kind);
  return kinds;
}

// The documented tables: class, own keys in table order, their kinds.
TEST(SchemaClassesTest, TablesHoldTheDocumentedKeysAndKinds) {
  using K = PropertyKind;
  // Objects are held through their common base, so the table under test is the one the object
  // itself reports. A new row needs its keys and kinds in table order, because the vectors are
  // compared element by element.
  struct Case {
    std::shared_ptr<TrevalonUniqueObject> object;
    std::vector<std::string> keys;
    std::vector<PropertyKind> kinds;
  };
  const Case cases[] = {
      {std::make_shared<Attribute>(), {"Type"}, {K::Enumeration}},
      {std::make_shared<AttributeAssignment>(), {"GeometryId", "Attributes"}, {K::IdReference, K::Array}},
      {std::make_shared<AttributeGeometryAssignment>(),
       {"AttributeId", "GeometryReferences"},
       {K::IdReference, K::Array}},
      {std::make_shared<ApplicationData>(),
       {"Name", "ApplicationName", "Version", "Data"},
       {K::String, K::String, K::String, K::Array}},
      {std::make_shared<ApplicationDataItem>(), {"Name", "Value"}, {K::String, K::Json}},
      {std::make_shared<GeometryReference>(),
       {"Type", "GeometryComponentId", "Idealization"},
       {K::Enumeration, K::UInt64, K::ObjectPointer}},
      {std::make_shared<GeometryIdealizationBase>(), {}, {}},
      {std::make_shared<PairFloat64>(), {"First", "Second"}, {K::Double, K::Double}},
      {std::make_shared<Point2d>(), {"X", "Y"}, {K::Double, K::Double}},
      {std::make_shared<Point3d>(), {"X", "Y", "Z"}, {K::Double, K::Double, K::Double}},
      {std::make_shared<Vector3d>(), {"X", "Y", "Z"}, {K::Double, K::Double, K::Double}},
      {std::make_shared<Dim3Int64>(), {"I", "J", "K"}, {K::Int64, K::Int64, K::Int64}},
      {std::make_shared<Plane3d>(), {"Distance", "Normal"}, {K::Double, K::EmbeddedObject}},
      {std::make_shared<PointVectorsPlane3d>(),
       {"Centroid", "XAxis", "ZAxis"},
       {K::EmbeddedObject, K::EmbeddedObject, K::EmbeddedObject}},
  };
  for (const Case& c : cases) {
    // Rows have no label of their own, so the type name is streamed to show which class failed.
    EXPECT_EQ(keysOf(*c.object), c.keys) << c.object->typeName();
    EXPECT_EQ(kindsOf(*c.object), c.kinds) << c.object->typeName();
    // Each chains straight to the "Id" table.
    EXPECT_EQ(c.object->propertyTable().baseGetter, &TrevalonUniqueObject::staticPropertyTable);
  }
  // Point3d and Vector3d have the same keys but tables of their own.
  EXPECT_NE(Point3d().propertyTable().table, Vector3d().propertyTable().table);
}

// The numbers are written out rather than taken from the enumerators, so renumbering a type code
// shows up here: AttributeType::Load has to remain 2.
TEST(SchemaClassesTest, NewObjectsHoldTheGeneralDefaults) {
  Attribute attribute;
  EXPECT_EQ(attribute.typeName(), "Attribute");
  EXPECT_EQ(attribute.getType(), 0);
  EXPECT_EQ(Attribute(AttributeType::Load).getType(), 2);
  // A leading string argument does not rename the class.
  // DeterministicIdsAreKeyedByTheClassNameGivenToTheConstructor shows where such a name does go:
  // into the generated id.
  EXPECT_EQ(Attribute("SomeLoad", 2).typeName(), "Attribute");

  ApplicationDataItem item;
  EXPECT_TRUE(item.getName().empty());
  EXPECT_TRUE(item.getValue().isNull());

  PairFloat64 pair;
  EXPECT_EQ(pair.getFirst(), 0.0);
  EXPECT_EQ(pair.getSecond(), 0.0);
  PairFloat64 given(1.5, -2.5);
  EXPECT_EQ(given.getFirst(), 1.5);
  EXPECT_EQ(given.getSecond(), -2.5);
  EXPECT_EQ(PairFloat64("Curve", 1.0, 2.0).typeName(), "PairFloat64");

  Plane3d plane;
  EXPECT_EQ(plane.getDistance(), 0.0);
  // The normal is embedded, so it exists as soon as the plane does and can be read without a null
  // check. It starts as the zero vector, not as a unit vector.
  EXPECT_EQ(plane.getNormal().getXYZ(), (std::array<double, 3>{0, 0, 0}));
  Dim3Int64 dim;
  EXPECT_EQ(dim.getI() + dim.getJ() + dim.getK(), 0);
}

// An unset reference is an undefined id, an unset array is empty, and an unset object pointer is
// null. Unlike an embedded object, the idealization therefore has to be tested before it is used.
TEST(SchemaClassesTest, AssignmentsStartWithoutGeometryAndWithEmptyArrays) {
  AttributeAssignment assignment;
  EXPECT_TRUE(assignment.getGeometryId().isUndefined());
  EXPECT_TRUE(assignment.getAttributes().empty());
  AttributeGeometryAssignment applied;
  EXPECT_TRUE(applied.getAttributeId().isUndefined());
  EXPECT_TRUE(applied.getGeometryReferences().empty());
  ApplicationData data;
  EXPECT_TRUE(data.getVersion().empty());
  EXPECT_TRUE(data.getData().empty());

  GeometryReference reference;
  EXPECT_EQ(reference.getType(), GeometryReferenceType::Undefined);
  EXPECT_EQ(GeometryReference(GeometryReferenceType::Surface).getType(), 2);
  EXPECT_EQ(reference.getIdealization().get(), nullptr);
}

TEST(SchemaClassesTest, CopiesShareTheElementsOfTheirArrays) {
  AttributeAssignment source;
  auto applied = std::make_shared<AttributeGeometryAssignment>();
  // add returns the index of the new element, or -1 when it refuses. The first element gets 0; the
  // refusals below leave the array at one element, which the size of the clone confirms later.
  ASSERT_EQ(source.getAttributes().add(applied), 0);
  EXPECT_EQ(source.getAttributes().add(applied), -1);  // the same id again
  // Neither the successful add nor the refused duplicate moves a new array out of the New state.
  EXPECT_EQ(source.getAttributes().state(), New);
  EXPECT_EQ(source.getAttributes().add(Point3d()), -1);  // a clone that is no element class
  EXPECT_EQ(source.getAttributes().add(std::shared_ptr<AttributeGeometryAssignment>()), -1);

  std::shared_ptr<TrevalonObject> clone = source.clone();
  // clone returns the base class, so the cast recovers the concrete type. The raw pointer stays
  // valid only while the shared pointer named clone is alive.
  auto* copy = dynamic_cast<AttributeAssignment*>(clone.get());
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->getAttributes().size(), 1u);
  // The same address, not just an equal element: copying the array copies its shared pointers and
  // leaves the elements where they are.
  EXPECT_EQ(copy->getAttributes().at(0), applied.get());
  EXPECT_TRUE(copy->equals(source, false, false));

  // A change inside a shared element shows in both; an append to the copy's array does not.
  copy->getAttributes().at(0)->setAttributeId(TrevalonUniqueId::create("x"));
  EXPECT_EQ(source.getAttributes().at(0)->getAttributeId(), copy->getAttributes().at(0)->getAttributeId());
  // Passing an object by value appends a clone of it. The temporary has a fresh id, so it is no
  // duplicate and lands at index 1. The source still has one element, and the two owners stop
  // being equal because their arrays differ.
  EXPECT_EQ(copy->getAttributes().add(AttributeGeometryAssignment()), 1);
  EXPECT_EQ(source.getAttributes().size(), 1u);
  EXPECT_FALSE(copy->equals(source, false, false));
  EXPECT_NE(copy->getAttributes().firstOfType<AttributeGeometryAssignment>(), nullptr);
  EXPECT_EQ(copy->getAttributes().allOfType<AttributeGeometryAssignment>().size(), 2u);
}

// Two null pointers are equal, and null differs from a set pointer. Two set pointers are equal
// when the objects behind them are, even at different addresses.
TEST(SchemaClassesTest, PointersCompareTheirPointees) {
  GeometryReference a;
  GeometryReference b(a);
  EXPECT_TRUE(a.equals(b, false, false));
  auto shape = std::make_shared<GeometryIdealizationBase>();
  ASSERT_TRUE(a.getIdealization().set(shape));
  EXPECT_FALSE(a.equals(b, false, false));
  // The copy constructor keeps the id of shape. A newly made idealization would have another id
  // and the comparison below would fail.
  ASSERT_TRUE(b.getIdealization().set(std::make_shared<GeometryIdealizationBase>(*shape)));
  EXPECT_TRUE(a.equals(b, false, false));
  a.getIdealization().setLoaded(true);
  // The refused call changes nothing: the pointer still holds shape afterwards.
  EXPECT_FALSE(a.getIdealization().set(nullptr));
  EXPECT_EQ(a.getIdealization().get(), shape.get());
}

TEST(SchemaClassesTest, OwnersWithoutStoredArraysLoadThemAsEmptyAndLoaded) {
  TrevalonCache cache("/project", StorageMode::SingleFile);
  AttributeAssignment assignment;
  TrevalonMessages messages;
  // This entry is handed straight to load, so the cache can stay empty. It has no relationships at
  // all, and the absent array must still end as Loaded rather than New, or it would look as if it
  // had never been read.
  TrevalonJson entry(
      parseJson(R"({"type": "AttributeAssignment", "id": "aa", "attributes": {"GeometryId": "Geo-1"}})"));
  ASSERT_EQ(assignment.load(cache, entry, messages, nullptr), MessageCode::Ok);
  EXPECT_EQ(assignment.getGeometryId().str(), "Geo-1");
  EXPECT_EQ(assignment.getAttributes().state(), Loaded);
  EXPECT_EQ(assignment.state(), Loaded);
}

TEST(SchemaClassesTest, DeterministicIdsAreKeyedByTheClassNameGivenToTheConstructor) {
  setDeterministicMode(true);
  // Counting restarts at 0 here, whatever ids earlier tests made. Both calls must come before the
  // first object, since an id is assigned during construction.
  resetDeterministicCounters();
  Point3d first;
  Point3d second;
  Point3d named("Vertex", 1, 2, 3);
  PointVectorsPlane3d plane;
  // Switched off before the checks so that later tests get ordinary ids. The ids already given out
  // do not change.
  setDeterministicMode(false);
  // The name and its counter are right-aligned in a 36-character zero id. "Point3d0" fills 8 of
  // the last 12 places, leaving four zeros. The 20 characters of "PointVectorsPlane3d0" run over
  // the last two dashes as well.
  EXPECT_EQ(first.id().str(), "00000000-0000-0000-0000-0000Point3d0");
  EXPECT_EQ(second.id().str(), "00000000-0000-0000-0000-0000Point3d1");
  EXPECT_EQ(named.id().str(), "00000000-0000-0000-0000-00000Vertex0");
  EXPECT_EQ(plane.id().str(), "00000000-0000-00PointVectorsPlane3d0");
  // The embedded centroid draws from the same counter as free points: first took 0, second took 1,
  // so it gets 2. The point named "Vertex" used a counter of its own and leaves no gap. The X axis
  // gets Vector3d0, so it is constructed before the Z axis.
  EXPECT_EQ(plane.getCentroid().id().str(), "00000000-0000-0000-0000-0000Point3d2");
  EXPECT_EQ(plane.getXAxis().id().str(), "00000000-0000-0000-0000-000Vector3d0");
}

// The optional name affects neither typeName nor the components. Two points with equal coordinates
// still differ, because each construction makes a new id and the comparison includes it.
TEST(SchemaClassesTest, ComponentConstructorsKeepTheClassNameAndMakeFreshIds) {
  Point3d point(1.5, -2, 3);
  EXPECT_EQ(point.typeName(), "Point3d");
  EXPECT_EQ(point.getXYZ(), (std::array<double, 3>{1.5, -2, 3}));
  Point3d other("SomethingElse", 1.5, -2, 3);
  EXPECT_EQ(other.typeName(), "Point3d");
  EXPECT_NE(point.id(), other.id());
  EXPECT_FALSE(point.equals(other, false, false));  // ids differ

  Point2d flat(4, 5);
  EXPECT_EQ(flat.getX(), 4);
  EXPECT_EQ(flat.getY(), 5);
  Dim3Int64 negative(-1, -2, -3);
  EXPECT_EQ(negative.getK(), -3);
}

TEST(SchemaClassesTest, EmbeddedObjectsHaveIdsOfTheirOwnAndAreCopiedWithThem) {
  PointVectorsPlane3d plane;
  const std::string c = plane.getCentroid().id().str();
  const std::string x = plane.getXAxis().id().str();
  const std::string z = plane.getZAxis().id().str();
  EXPECT_NE(c, x);
  EXPECT_NE(x, z);
  EXPECT_NE(c, plane.id().str());

  std::shared_ptr<TrevalonObject> clone = plane.clone();
  auto* copy = dynamic_cast<PointVectorsPlane3d*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getCentroid().id().str(), c);
  EXPECT_EQ(copy->getXAxis().id().str(), x);
  EXPECT_EQ(copy->getZAxis().id().str(), z);
  EXPECT_TRUE(copy->equals(plane, false, false));
  // Embedded objects are copied by value, so this change stays in the copy, unlike a change to a
  // shared array element. equals descends into the embedded objects and notices it.
  copy->getZAxis().setZ(1.0);
  EXPECT_FALSE(copy->equals(plane, false, false));
  EXPECT_EQ(plane.getZAxis().getZ(), 0.0);
}

TEST(SchemaClassesTest, ClonesAreIndependentCopies) {
  PairFloat64 source(1.0, 2.0);
  std::shared_ptr<TrevalonObject> clone = source.clone();
  auto* pair = dynamic_cast<PairFloat64*>(clone.get());
  ASSERT_NE(pair, nullptr);
  // A clone keeps the id of its source; without that, the equality check below would fail even
  // with the same values.
  EXPECT_EQ(pair->id(), source.id());
  EXPECT_EQ(pair->getFirst(), 1.0);
  EXPECT_EQ(pair->getSecond(), 2.0);
  EXPECT_TRUE(pair->equals(source, false, false));
  pair->setSecond(9.0);
  EXPECT_EQ(source.getSecond(), 2.0);
  EXPECT_FALSE(pair->equals(source, false, false));
}

TEST(SchemaClassesTest, ObjectsOfDifferentClassesNeverCompareEqual) {
  Point3d point(1, 2, 3);
  Vector3d vector;
  vector.setXYZ(point.getXYZ());
  // With the id and the coordinates made the same, the class is the one thing left to tell the two
  // apart. Both directions are checked because each call starts from a different class.
  vector.id() = point.id();
  EXPECT_FALSE(point.equals(vector, false, false));
  EXPECT_FALSE(vector.equals(point, false, false));
}

TEST(SchemaClassesTest, SettersMarkModifiedAndStoreWithoutChecks) {
  ApplicationDataItem item;
  item.setLoaded(false);
  item.setName(item.getName());  // the member itself: nothing copied, still marked
  EXPECT_EQ(item.state(), Modified);
  item.setValue(TrevalonJson(parseJson(R"({"a": [1, 2]})")));
  EXPECT_EQ(item.getValue().value()["a"][1].asInt(), 2);

  Attribute attribute;
  attribute.setLoaded(false);
  EXPECT_EQ(attribute.getType(), 0);  // the type code has a getter only

  Vector3d vector;
  // Marked as saved first, so the Modified state below is the result of setXYZ.
  vector.markSaved();
  vector.setXYZ({1, 2, 3});
  EXPECT_EQ(vector.state(), Modified);
  EXPECT_EQ(vector.getY(), 2);
}

TEST(SchemaClassesTest, AnEnumerationSetterStoresNumbersAboveTheHighestValue) {
  // Attribute's Type has no setter; any enumeration member keeps whatever number it is given.
  AttributeType type;
  // The highest AttributeType value is 12, yet 40 is stored unchanged. Its name is an empty string
  // and not null, so callers can print it but cannot use it to recover the number.
  type.setValue(40);
  EXPECT_EQ(type.value(), 40);
  EXPECT_STREQ(type.toName(false), "");
}

// Entries of a plane and of its normal, linked through the plane's relationships.
TrevalonCache planeProject() {
  TrevalonCache cache("/project", StorageMode::SingleFile);
  // Each entry is stored under its own id. The plane does not contain its normal: the relationship
  // names the id "normal-1", and load fetches that entry separately. The relationship key is
  // "normal", although the property is called "Normal".
  cache.setObjectJson("plane-1",
                      parseJson(R"({"type": "Plane3d", "id": "plane-1", "attributes": {"Distance": 2.5},
      "relationships": {"normal": {"data": {"type": "Vector3d", "id": "normal-1"}}}})"));
  // X and Z are written as JSON integers on purpose of coverage: a double property has to accept
  // them, and Z is later read back as 1.0.
  cache.setObjectJson(
      "normal-1",
      parseJson(R"({"type": "Vector3d", "id": "normal-1", "attributes": {"X": 0, "Y": 0.0, "Z": 1}})"));
  return cache;
}

TEST(SchemaClassesTest, EmbeddedObjectsLoadFromTheirOwnEntries) {
  TrevalonCache cache = planeProject();
  TrevalonJson entry;
  ASSERT_EQ(cache.getObjectJson("plane-1", entry), MessageCode::Ok);
  // Follows the route of a reader that does not know the class beforehand: the type text in the
  // entry picks the class, and the cast checks that the factory made a Plane3d.
  std::shared_ptr<TrevalonUniqueObject> object = createObject(entry.value()["type"].asString());
  auto plane = std::dynamic_pointer_cast<Plane3d>(object);
  ASSERT_NE(plane, nullptr);
  TrevalonMessages messages;
  ASSERT_EQ(plane->load(cache, entry, messages, nullptr), MessageCode::Ok)
      << messages.toText(true, true, true, true);
  EXPECT_EQ(plane->id().str(), "plane-1");
  EXPECT_EQ(plane->getDistance(), 2.5);
  // The normal was constructed with an id of its own; loading replaces it with the id of the
  // linked entry.
  EXPECT_EQ(plane->getNormal().id().str(), "normal-1");
  EXPECT_EQ(plane->getNormal().getZ(), 1.0);
  EXPECT_EQ(plane->state(), Loaded);
  EXPECT_EQ(plane->getNormal().state(), Loaded);

  // A change inside the embedded vector is the vector's own.
  plane->getNormal().setX(0.5);
  // State is kept per object. Code that looks for changes has to ask the embedded objects too,
  // because the plane's own isModified stays false.
  EXPECT_EQ(plane->getNormal().state(), Modified);
  EXPECT_FALSE(plane->isModified());

  // The loaded plane equals its clone, and not a fresh plane.
  EXPECT_TRUE(plane->clone()->equals(*plane, false, false));
  EXPECT_FALSE(Plane3d().equals(*plane, false, false));
}

// The innermost failure is reported first: the lookup of "gone" adds its message, then the owner
// adds its id and the property it was reading. The owner returns the code of the lookup and
// remains New instead of Loaded.
TEST(SchemaClassesTest, AMissingLinkedEntryFailsTheOwnerWithItsCode) {
  TrevalonCache cache("/project", StorageMode::SingleFile);
  cache.setObjectJson("plane-2", parseJson(R"({"type": "Plane3d", "id": "plane-2", "attributes": {},
      "relationships": {"normal": {"data": {"type": "Vector3d", "id": "gone"}}}})"));
  TrevalonJson entry;
  ASSERT_EQ(cache.getObjectJson("plane-2", entry), MessageCode::Ok);
  Plane3d plane;
  TrevalonMessages messages;
  EXPECT_EQ(plane.load(cache, entry, messages, nullptr), MessageCode::ObjectNotFound);
  EXPECT_EQ(plane.state(), New);
  ASSERT_EQ(messages.errors().size(), 2u);
  EXPECT_EQ(messages.errors()[0].text(), "Cannot get object: \"gone.json\"");
  EXPECT_EQ(messages.errors()[1].text(), "plane-2: Normal");
}

TEST(SchemaClassesTest, ALinkWithAnInvalidIdIsRefusedAndAnArrayLinkIsLeftAlone) {
  TrevalonCache cache("/project", StorageMode::SingleFile);
  cache.setObjectJson("plane-3", parseJson(R"({"type": "Plane3d", "id": "plane-3", "attributes": {},
      "relationships": {"normal": {"data": {"type": "Vector3d", "id": "a/b"}}}})"));
  cache.setObjectJson("plane-4", parseJson(R"({"type": "Plane3d", "id": "plane-4", "attributes": {},
      "relationships": {"normal": {"data": [{"type": "Vector3d", "id": "n"}]}}})"));
  TrevalonJson entry;
  Plane3d invalid;
  TrevalonMessages messages;
  cache.getObjectJson("plane-3", entry);
  // The id is rejected before any lookup, which is why the code is InvalidId and not
  // ObjectNotFound as for a valid id without an entry.
  EXPECT_EQ(invalid.load(cache, entry, messages, nullptr), MessageCode::InvalidId);
  EXPECT_EQ(messages.errors()[0].text(), "Invalid ObjectId: \"a/b\"");

  Plane3d arrayLink;
  // Remembered before the load, to show that the array link neither replaces the embedded normal's
  // id nor moves it out of New. The load itself still succeeds.
  const std::string normalId = arrayLink.getNormal().id().str();
  cache.getObjectJson("plane-4", entry);
  EXPECT_EQ(arrayLink.load(cache, entry, messages, nullptr), MessageCode::Ok);
  EXPECT_EQ(arrayLink.getNormal().id().str(), normalId);
  EXPECT_EQ(arrayLink.getNormal().state(), New);
}

// Attribute has no setter for its type, so this covers the way in through JSON. The qualified,
// lower-case text "AttributeType::load" gives the same code, 2, as the enumerator.
TEST(SchemaClassesTest, TypeCodesAreReadLikeAnyEnumeration) {
  TrevalonCache cache("/project", StorageMode::SingleFile);
  Attribute attribute;
  TrevalonMessages messages;
  TrevalonJson entry(
      parseJson(R"({"type": "Attribute", "id": "a1", "attributes": {"Type": "AttributeType::load"}})"));
  ASSERT_EQ(attribute.load(cache, entry, messages, nullptr), MessageCode::Ok);
  EXPECT_EQ(attribute.getType(), AttributeType::Load);
}

TEST(SchemaClassesTest, Dim3Int64ReportsComponentsOutsideTheSigned64BitRange) {
  TrevalonCache cache("/project", StorageMode::SingleFile);
  Dim3Int64 dim;
  TrevalonMessages messages;
  TrevalonJson entry(
      parseJson(R"({"type": "Dim3Int64", "id": "d1", "attributes": {"I": -5, "J": 18446744073709551615}})"));
  EXPECT_EQ(dim.load(cache, entry, messages, nullptr), MessageCode::JsonValueOutOfRange);
  EXPECT_EQ(dim.getI(), -5);
}

// Each row gives the text, whether it parses, and the number. Case is ignored and the
// enumeration's own name may stand in front, but otherwise the whole name must match: another
// prefix, a leading space, an extra letter or a different spelling is refused.
TEST(SchemaClassesTest, EnumerationsParseTheirNamesInAnyCase) {
  expectParses<AttributeType>({{"Load", true, 2},
                               {"LOAD", true, 2},
                               {"AttributeType::Load", true, 2},
                               {"undefined", true, 0},
                               {"Loads", false, 0}});
  expectParses<PlaneType>({{"ZX", true, 2}, {"zx", true, 2}, {"PlaneType::zx", true, 2}, {"XZ", false, 0}});
  expectParses<SimulationType>({{"shapeoptimization", true, 11},
                                {"MODAL", true, 4},
                                {"SimulationType::modal", true, 4},
                                {"a:b::Modal", false, 0},
                                {" Modal", false, 0}});
  expectParses<SolveStateType>({{"SolveStateType::Warp", true, 10},
                                {"warp", true, 10},
                                {"WARP", true, 10},
                                {"Cancelled", true, 300},
                                {"Canceled", false, 0}});
}

TEST(SchemaClassesTest, EnumerationsNameTheirValuesAndNothingElse) {
  struct Case {
    std::shared_ptr<TrevalonEnum> e;
    int32_t value;
    const char* name;
  };
  // Includes the last named value and the one after it, a negative number, and a gap:
  // SolveStateType has no name for 8 although its values reach 300. The empty names expected for
  // 13 and 14 hold while no unknown name has been kept for those enumerations, so this test relies
  // on running before UnknownNamesAreKeptAboveTheHighestValuePerEnumeration.
  const Case cases[] = {
      {std::make_shared<AttributeType>(), 12, "VolumetricModel"},
      {std::make_shared<AttributeType>(), 13, ""},
      {std::make_shared<PlaneType>(), 2, "ZX"},
      {std::make_shared<SimulationType>(), 13, "ExplicitQuasiStatic"},
      {std::make_shared<SimulationType>(), 14, ""},
      {std::make_shared<SolveStateType>(), 8, ""},
      {std::make_shared<SolveStateType>(), 4, "VelocityToPressureTransfer"},
      {std::make_shared<SolveStateType>(), 200, "Failed"},
      {std::make_shared<SolveStateType>(), -1, ""},
  };
  for (const Case& c : cases) {
    c.e->setValue(c.value);
    EXPECT_STREQ(c.e->toName(false), c.name) << c.value;
    EXPECT_STREQ(c.e->toName(true), c.name) << c.value;
  }
  // The highest value also fixes where kept unknown names begin, one above it: 13 for
  // AttributeType, 14 for SimulationType and 301 for SolveStateType. Adding an enumerator at the
  // top moves that start.
  EXPECT_EQ(AttributeType().highestValue(), 12);
  EXPECT_EQ(PlaneType().highestValue(), 2);
  EXPECT_EQ(SimulationType().highestValue(), 13);
  EXPECT_EQ(SolveStateType().highestValue(), 300);
}

TEST(SchemaClassesTest, UnknownNamesAreKeptAboveTheHighestValuePerEnumeration) {
  SimulationType simulation;
  ASSERT_TRUE(simulation.parse("FooFromTheFuture", true));
  // The first unknown name gets 13 + 1 = 14, and parsing the same spelling again finds it instead
  // of taking another number. This exact value needs an enumeration for which nothing was kept
  // earlier in the process.
  EXPECT_EQ(simulation.value(), 14);
  ASSERT_TRUE(simulation.parse("FooFromTheFuture", true));
  EXPECT_EQ(simulation.value(), 14);
  EXPECT_STREQ(simulation.toName(true), "FooFromTheFuture");
  // A kept name is returned only when toName is given true; with false the number counts as
  // unnamed.
  EXPECT_STREQ(simulation.toName(false), "");
  ASSERT_TRUE(simulation.parse("foofromthefuture", true));
  // Known names ignore case, but kept ones do not: the lower-case spelling is a new name and takes
  // the next number, 15.
  EXPECT_EQ(simulation.value(), 15);

  // The kept names are the process's: another test in the same process may have taken 301 already.
  SolveStateType state;
  ASSERT_TRUE(state.parse("FooFromTheFuture", true));
  EXPECT_GE(state.value(), 301);
  AttributeType attribute;
  ASSERT_TRUE(attribute.parse("Bracket", true));
  // Numbering is separate for each enumeration: the names kept above for the other two do not
  // shift this one, which starts at 12 + 1 = 13.
  EXPECT_EQ(attribute.value(), 13);
  EXPECT_STREQ(attribute.toName(true), "Bracket");
}

}  // namespace
}  // namespace TrevalonDataModel
