// Making objects by class name.
#include "datamodel/core/TypeFactory.h"

#include <gtest/gtest.h>

#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/schema/common/Attribute.h"
#include "datamodel/schema/geometry/Dim3Int64.h"
#include "datamodel/schema/geometry/PointVectorsPlane3d.h"

namespace TrevalonDataModel {
namespace {

// Checks that objects can be made from a class name and that the registry behind this is
// consistent. createObject() ignores letter case, returns a new object in state New for a
// registered name and an empty pointer for any name it does not know. The registry stores creators
// under lower-case names and is filled by the first createObject() call, so the test that reads it
// directly makes such a call first.
TEST(TypeFactoryTest, FindsClassesByTheirNameInAnyLetterCase) {
  struct Case {
    const char* name;
    const char* typeName;
  };
  const Case cases[] = {
      {"Dim3Int64", "Dim3Int64"},
      {"dim3int64", "Dim3Int64"},
      {"DIM3INT64", "Dim3Int64"},
      {"attribute", "Attribute"},
      {"PairFloat64", "PairFloat64"},
      {"pointvectorsplane3d", "PointVectorsPlane3d"},
      {"Point2d", "Point2d"},
      {"POINT3D", "Point3d"},
      {"vector3d", "Vector3d"},
      {"Plane3d", "Plane3d"},
      {"ApplicationDataItem", "ApplicationDataItem"},
      {"applicationdata", "ApplicationData"},
      {"AttributeAssignment", "AttributeAssignment"},
      {"attributegeometryassignment", "AttributeGeometryAssignment"},
      {"GeometryReference", "GeometryReference"},
      {"geometryidealizationbase", "GeometryIdealizationBase"},
  };
  for (const Case& c : cases) {
    std::shared_ptr<TrevalonUniqueObject> object = createObject(c.name);
    ASSERT_NE(object, nullptr) << c.name;
    EXPECT_EQ(object->typeName(), c.typeName);
    EXPECT_EQ(object->state(), New);
  }
  // typeName() is only text, so the casts confirm that the object really has the expected C++
  // class.
  EXPECT_NE(std::dynamic_pointer_cast<Dim3Int64>(createObject("dim3int64")), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<Attribute>(createObject("Attribute")), nullptr);
}

TEST(TypeFactoryTest, UnknownNamesGiveAnEmptyPointer) {
  // Names must match apart from letter case: spaces are not trimmed and a namespace prefix is not
  // removed. The object roots are existing classes but cannot be made by name.
  for (const char* name : {"", " Point3d", "Point3d ", "Point 3d", "TrevalonDataModel::Point3d",
                           "TrevalonObject", "TrevalonUniqueObject", "TrevalonUniqueFileObject",
                           "ExternalFile", "BinarySerializer", "Point4d", "PlaneType"}) {
    EXPECT_EQ(createObject(name), nullptr) << '"' << name << '"';
  }
}

TEST(TypeFactoryTest, EveryCallMakesANewObject) {
  std::shared_ptr<TrevalonUniqueObject> a = createObject("PointVectorsPlane3d");
  std::shared_ptr<TrevalonUniqueObject> b = createObject("PointVectorsPlane3d");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a.get(), b.get());
  // Different addresses are not enough, since two objects with one id could not be told apart once
  // stored.
  EXPECT_NE(a->id(), b->id());
}

TEST(TypeFactoryTest, TheFirstCallLeavesTheRegistryFullAndKeyedByLowerCaseNames) {
  // The name is unknown on purpose: a failed lookup fills the registry too. This call has to stay
  // before typeRegistry() is read.
  EXPECT_EQ(createObject("no such class"), nullptr);
  const TypeRegistry& registry = typeRegistry();
  for (const char* key : {"applicationdata", "applicationdataitem", "attribute", "attributeassignment",
                          "attributegeometryassignment", "dim3int64", "pairfloat64", "plane3d", "point2d",
                          "point3d", "pointvectorsplane3d", "vector3d"}) {
    EXPECT_EQ(registry.count(key), 1u) << key;
  }
  // Goes through the whole registry, including classes not listed above. Each creator must return
  // an object whose own type name, in lower case, is its key, so a creator filed under the wrong
  // name fails here.
  for (const auto& [key, creator] : registry) {
    std::shared_ptr<TrevalonUniqueObject> object = creator();
    ASSERT_NE(object, nullptr) << key;
    std::string lowered = object->typeName();
    // std::tolower is undefined for negative values other than EOF, and plain char may be signed,
    // hence the cast to unsigned char first.
    for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(lowered, key);
  }
}

}  // namespace
}  // namespace TrevalonDataModel
