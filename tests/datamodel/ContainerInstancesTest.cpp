// Every container instance that the schema holds, used from a source that sees only the templates'
// declarations and the extern-template declarations of the library's instances: the test links only
// when the library compiled each of them. Each instance is bound to its element type and to the class
// name text that its messages carry.
#define TREVALON_CONTAINER_DECLARATIONS_ONLY

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/schema/SchemaContainers.h"

namespace {

using namespace TrevalonDataModel;

// Runs one element class through adding, lookup, copying and removal. T needs a default
// constructor, and name must be the class name exactly as messages spell it. A failed ASSERT
// leaves only this helper, so the calling test still goes on to the next class.
template <typename T>
void checkObjectsArray(const std::string& name) {
  SCOPED_TRACE(name);
  TrevalonObjectsArray<T> array;
  TrevalonMessages messages;
  // addMessage hands back the code it was given, here 3, and the entry lands among the infos. The
  // array is still empty here, so the element class in the message text cannot come from an
  // element.
  EXPECT_EQ(array.addMessage(messages, 3, "empty"), 3);
  ASSERT_EQ(messages.infos().size(), 1u);
  EXPECT_EQ(messages.infos()[0].objectType(), "TrevalonObjectsArray<" + name + ">");
  EXPECT_EQ(messages.infos()[0].objectId(), "");

  auto element = std::make_shared<T>();
  EXPECT_EQ(array.add(element), 0);
  EXPECT_EQ(array.add(element), -1);  // the same Id
  // The cast picks the overload that takes an object by reference instead of a shared pointer.
  // Index 1, not 2, shows that the refused duplicate took up no place.
  const T other;
  EXPECT_EQ(array.add(static_cast<const TrevalonObject&>(other)), 1);
  EXPECT_EQ(array.size(), 2u);
  EXPECT_TRUE(array.containsId(&other));
  EXPECT_EQ(array.template firstOfType<T>(), element);
  EXPECT_EQ(array.template allOfType<T>().size(), 2u);
  EXPECT_TRUE(array.isObjectsArray());
  // typeName gives the base class's name, not the templated name that messages carry, and clone
  // yields null. A duplicate of an array therefore has to come from the copy constructor, as
  // below.
  EXPECT_EQ(array.typeName(), "TrevalonObject");
  EXPECT_EQ(array.clone(), nullptr);

  const TrevalonObjectsArray<T> copy(array);
  EXPECT_EQ(copy.at(0), element.get());  // shared, not copied
  EXPECT_TRUE(copy.equals(array, false, false));
  // The copy was taken while both elements were present. Removing index 1 from the source leaves 1
  // element against the copy's 2, so the two stop being equal, and the source keeps one removal
  // record.
  EXPECT_TRUE(array.removeAt(1, FileCleanupOptions{}));
  EXPECT_FALSE(copy.equals(array, false, false));
  EXPECT_EQ(array.removals().size(), 1u);
}

// Takes one pointer class from empty through set to copied. The first pointer stays untouched
// until the comparison of two empty ones; only then does it get its pointee.
template <typename T>
void checkPointer(const std::string& name) {
  SCOPED_TRACE(name);
  TrevalonPtr<T> pointer;
  TrevalonMessages messages;
  pointer.addMessage(messages, 3, "empty");
  ASSERT_EQ(messages.infos().size(), 1u);
  EXPECT_EQ(messages.infos()[0].objectType(), "TrevalonPtr<" + name + ">");
  EXPECT_FALSE(pointer.isSet());
  EXPECT_TRUE(pointer.isPtr());
  // Even an empty pointer has a defined pointee id, so emptiness has to be asked of isSet and not
  // read from the id.
  EXPECT_FALSE(pointer.pointeeId().isUndefined());

  TrevalonPtr<T> empty;
  EXPECT_TRUE(pointer.equals(empty, false, false));
  auto pointee = std::make_shared<T>();
  ASSERT_TRUE(pointer.set(pointee));
  EXPECT_EQ(pointer.get(), pointee.get());
  EXPECT_FALSE(pointer.equals(empty, false, false));
  // False here means that nothing changed, not that the pointer was lost: the copy made next still
  // finds the same pointee.
  EXPECT_FALSE(pointer.set(*pointee));  // already the pointee
  const TrevalonPtr<T> copy(pointer);
  EXPECT_EQ(copy.get(), pointee.get());
  EXPECT_TRUE(copy.equals(pointer, false, false));
}

// Checks an array holding a single value. The text argument is that value as it stands in the
// output, with its quotes where it has any; name only labels the failure trace.
template <typename T>
void checkValues(const std::string& name, const T& value, const std::string& text) {
  SCOPED_TRACE(name);
  TrevalonArray<T> values;
  // An empty array is written as a bare pair of brackets, without the line breaks and tabs that a
  // filled one gets.
  EXPECT_EQ(values.toText(0), "[]");
  EXPECT_THROW(values.at(0), std::out_of_range);
  EXPECT_EQ(values.add(value), 0);
  EXPECT_EQ(values.size(), 1u);
  // With argument 0 a value sits at three tabs and the closing bracket at two. The double array
  // test below passes 1 and expects four and three, so the argument adds one tab to each.
  EXPECT_EQ(values.toText(0), "[\n\t\t\t" + text + "\n\t\t]");
  const TrevalonArray<T> copy(values);
  EXPECT_TRUE(copy.equals(values, false, false));
  EXPECT_TRUE(copy.equalValues(values));
  EXPECT_EQ(values.typeName(), "TrevalonObject");
}

TEST(ContainerInstancesTest, EveryObjectArrayOfTheSchemaIsCompiledAndNamesItsElementClass) {
// The macro turns one token into both the type and its expected name, so the two cannot drift
// apart. An alias in the list would give the alias's spelling and fail the name check.
#define CHECK_ARRAY(T) checkObjectsArray<T>(#T)
  CHECK_ARRAY(ApplicationData);
  CHECK_ARRAY(ApplicationDataItem);
  CHECK_ARRAY(Attribute);
  CHECK_ARRAY(AttributeAssignment);
  CHECK_ARRAY(AttributeGeometryAssignment);
  CHECK_ARRAY(ComponentMessage);
  CHECK_ARRAY(ComponentMessageParameterBase);
  CHECK_ARRAY(ConstraintBase);
  CHECK_ARRAY(ConstraintVariation);
  CHECK_ARRAY(Designation);
  CHECK_ARRAY(DesignationAssignment);
  CHECK_ARRAY(DesignOutcomeBase);
  CHECK_ARRAY(DesignOutcomeExternalReferenceBase);
  CHECK_ARRAY(Geometry);
  CHECK_ARRAY(GeometryAssignment);
  CHECK_ARRAY(GeometryParent);
  CHECK_ARRAY(GeometryReference);
  CHECK_ARRAY(GeometryVariation);
  CHECK_ARRAY(IndependentVariable);
  CHECK_ARRAY(LoadBase);
  CHECK_ARRAY(LoadCase);
  CHECK_ARRAY(LoadVariation);
  CHECK_ARRAY(LocalStateVariableBase);
  CHECK_ARRAY(Material);
  CHECK_ARRAY(MaterialVariation);
  CHECK_ARRAY(MeshBase);
  CHECK_ARRAY(MeshBlock);
  CHECK_ARRAY(MeshField);
  CHECK_ARRAY(OptimizationLimitBase);
  CHECK_ARRAY(OptimizationObjectiveBase);
  CHECK_ARRAY(OptimizationVariation);
  CHECK_ARRAY(PairFloat64);
  CHECK_ARRAY(Plane3d);
  CHECK_ARRAY(Point2d);
  CHECK_ARRAY(Point3d);
  CHECK_ARRAY(PortTransition);
  CHECK_ARRAY(PortTransitionVariation);
  CHECK_ARRAY(ProblemDefinitionStudyBase);
  CHECK_ARRAY(ProcessConditionsBase);
  CHECK_ARRAY(ProcessConditionsVariation);
  CHECK_ARRAY(ResultMeshField);
  CHECK_ARRAY(SimulationPlotBase);
  CHECK_ARRAY(SolverBase);
  CHECK_ARRAY(SolverParameterBase);
  CHECK_ARRAY(SolverStudyBase);
  CHECK_ARRAY(Tcode);
  CHECK_ARRAY(Temperature);
  CHECK_ARRAY(TransformationBase);
  CHECK_ARRAY(Vector3d);
  CHECK_ARRAY(VolumetricModelBase);
#undef CHECK_ARRAY
}

TEST(ContainerInstancesTest, EveryObjectPointerOfTheSchemaIsCompiledAndNamesItsPointeeClass) {
// Some classes, such as MeshBase, are in the array list as well: the pointer and the array are
// separate templates, and each needs its own compiled instance.
#define CHECK_POINTER(T) checkPointer<T>(#T)
  CHECK_POINTER(ConvergenceTable);
  CHECK_POINTER(GeometryIdealizationBase);
  CHECK_POINTER(GeometryParentDataBase);
  CHECK_POINTER(MaterialAppearance);
  CHECK_POINTER(MaterialFluid);
  CHECK_POINTER(MaterialFluidBehaviorBase);
  CHECK_POINTER(MaterialManufacturing);
  CHECK_POINTER(MaterialMechanicalBehaviorBase);
  CHECK_POINTER(MaterialPhysical);
  CHECK_POINTER(MaterialPhysicalAdvancedBase);
  CHECK_POINTER(MaterialSpecificBase);
  CHECK_POINTER(MaterialTemperatureDependant);
  CHECK_POINTER(MaterialTemperatureDependantBehaviorBase);
  CHECK_POINTER(MaterialThermalBehaviorBase);
  CHECK_POINTER(MeshBase);
  CHECK_POINTER(MeshEncodingBase);
  CHECK_POINTER(MeshSettingsVariablesBase);
  CHECK_POINTER(OptimizationObjectiveBase);
  CHECK_POINTER(ProcessConditionsBase);
  CHECK_POINTER(SolutionStateVariablesBase);
#undef CHECK_POINTER
}

TEST(ContainerInstancesTest, EveryValueArrayOfTheSchemaIsCompiledWithItsValueText) {
  checkValues<bool>("bool", true, "true");
  // Doubles are written with up to 17 significant digits, enough to read the same value back, so
  // 0.1 shows its rounding. The whole float 3 keeps a ".0".
  checkValues<double>("double", 0.1, "0.10000000000000001");
  checkValues<float>("float", 3.0f, "3.0");
  checkValues<int64_t>("int64", -7, "-7");
  // Quotes inside a string are escaped: the value a "b" is written with a backslash before each
  // inner quote and a plain pair around the whole.
  checkValues<std::string>("string", "a \"b\"", "\"a \\\"b\\\"\"");
  TrevalonUniqueId id;
  ASSERT_TRUE(id.assign("id-1"));
  checkValues<TrevalonUniqueId>("id", id, "\"id-1\"");
  checkValues<MeshFieldType>("MeshFieldType", MeshFieldType(MeshFieldType::VMStress), "\"VMStress\"");
  // For the enumeration values built from 0, the expected text is taken from toName(true), which
  // ties the array's output to that function instead of to a fixed spelling.
  checkValues<PlaneType>("PlaneType", PlaneType(0), "\"" + std::string(PlaneType(0).toName(true)) + "\"");
  checkValues<ProcessConditionsType>("ProcessConditionsType", ProcessConditionsType(0),
                                     "\"" + std::string(ProcessConditionsType(0).toName(true)) + "\"");
  checkValues<ResultDisplayType>("ResultDisplayType", ResultDisplayType(0),
                                 "\"" + std::string(ResultDisplayType(0).toName(true)) + "\"");
  checkValues<SolveStateType>("SolveStateType", SolveStateType(SolveStateType::Complete), "\"Complete\"");
}

// The double array's own rules: infinities written as the largest finite double, NaN as null; NaN
// equal to NaN in the comparison of owners but not in the plain value comparison.
TEST(ContainerInstancesTest, TheDoubleArrayWritesAndComparesAsDocumented) {
  TrevalonArray<double> values;
  values.add(1.5);
  values.add(2.0);
  values.add(std::numeric_limits<double>::infinity());
  values.add(-std::numeric_limits<double>::infinity());
  values.add(std::nan(""));
  values.add(-0.0);
  values.add(1e20);
  // Finite values show three more rules: 2.0 keeps its fraction, -0.0 keeps its sign, and 1e+20
  // gets no ".0" because the exponent is already there.
  EXPECT_EQ(
      values.toText(1),
      "[\n\t\t\t\t1.5,\n\t\t\t\t2.0,\n\t\t\t\t1.7976931348623157e+308,\n\t\t\t\t-1.7976931348623157e+308,"
      "\n\t\t\t\tnull,\n\t\t\t\t-0.0,\n\t\t\t\t1e+20\n\t\t\t]");

  TrevalonArray<double> nan;
  nan.add(std::nan(""));
  TrevalonArray<double> otherNan(nan);
  EXPECT_TRUE(nan.equals(otherNan, false, false));
  // A NaN never compares equal to itself under the language's ==, so a plain comparison fails even
  // for an exact copy.
  EXPECT_FALSE(nan.equalValues(otherNan));
  TrevalonArray<double> zero;
  zero.add(0.0);
  TrevalonArray<double> minusZero;
  minusZero.add(-0.0);
  // Zeros of opposite sign count as equal here although their written texts differ, so equal
  // arrays need not produce the same text.
  EXPECT_TRUE(zero.equals(minusZero, false, false));
  TrevalonArray<double> longer(zero);
  longer.add(2.0);
  // The first values match, 0.0 in both; the lengths 1 and 2 alone make these arrays unequal.
  EXPECT_FALSE(zero.equals(longer, false, false));
  EXPECT_FALSE(zero.equals(nan, false, false));

  try {
    // Seven values were added, so the valid indexes are 0 to 6 and 7 is the first one past the
    // end.
    values.at(7);
    ADD_FAILURE() << "no error for an index past the end";
  } catch (const std::out_of_range& error) {
    // The message is compared word for word, so rewording it in the container breaks this test.
    EXPECT_STREQ(error.what(), "invalid deque<T> subscript");
  }
}

}  // namespace
