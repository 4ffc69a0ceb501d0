// Which properties have setters: the family type codes that each concrete class stores and the
// versions have getters only, while the mesh encoding's type and the geometry reference's type, although
// type codes, can be set. Checked at compile time; the settable codes also at run time.
#include <gtest/gtest.h>
#include <json/value.h>

#include "datamodel/core/TrevalonCache.h"
#include "datamodel/persistence/TrevalonMessages.h"
#include "datamodel/schema/geometry/DesignOutcomeBase.h"
#include "datamodel/schema/geometry/DesignOutcomeExternalReferenceBase.h"
#include "datamodel/schema/geometry/Designation.h"
#include "datamodel/schema/geometry/GeometryReferenceEdge.h"
#include "datamodel/schema/geometry/GeometryReferenceType.h"
#include "datamodel/schema/geometry/MeshBase.h"
#include "datamodel/schema/geometry/MeshEncodingType.h"
#include "datamodel/schema/geometry/MeshSettingsVariablesBase.h"
#include "datamodel/schema/geometry/MeshSparseEncoding.h"
#include "datamodel/schema/loads/LoadBase.h"
#include "datamodel/schema/studies/InjectionMoldingParameterBase.h"
#include "datamodel/schema/studies/SimulationParameterBase.h"
#include "datamodel/schema/studies/SolutionStateVariablesBase.h"
#include "datamodel/schema/studies/SolverParameterBase.h"
#include "datamodel/schema/studies/SolverStudyBase.h"

namespace {

using namespace TrevalonDataModel;

// Whether a class has an accessor of the name (taking its address needs exactly one).
#define ACCESSOR_CONCEPT(Accessor)    \
  template <typename T>               \
  concept Has_##Accessor = requires { \
    &T::Accessor;                     \
  };
ACCESSOR_CONCEPT(getType)
ACCESSOR_CONCEPT(setType)
ACCESSOR_CONCEPT(setVersion)
ACCESSOR_CONCEPT(getDesignationType)
ACCESSOR_CONCEPT(setDesignationType)
ACCESSOR_CONCEPT(getInjectionMoldingParameterType)
ACCESSOR_CONCEPT(setInjectionMoldingParameterType)
ACCESSOR_CONCEPT(getLoadType)
ACCESSOR_CONCEPT(setLoadType)
ACCESSOR_CONCEPT(getMeshType)
ACCESSOR_CONCEPT(setMeshType)
ACCESSOR_CONCEPT(getSimulationParameterType)
ACCESSOR_CONCEPT(setSimulationParameterType)
ACCESSOR_CONCEPT(setData)
ACCESSOR_CONCEPT(setEncodingType)
#undef ACCESSOR_CONCEPT

static_assert(Has_getType<DesignOutcomeBase> && !Has_setType<DesignOutcomeBase>);
static_assert(!Has_setVersion<DesignOutcomeBase>);
static_assert(Has_getType<DesignOutcomeExternalReferenceBase> &&
              !Has_setType<DesignOutcomeExternalReferenceBase>);
static_assert(Has_getDesignationType<Designation> && !Has_setDesignationType<Designation>);
static_assert(Has_getInjectionMoldingParameterType<InjectionMoldingParameterBase> &&
              !Has_setInjectionMoldingParameterType<InjectionMoldingParameterBase>);
static_assert(Has_getLoadType<LoadBase> && !Has_setLoadType<LoadBase>);
static_assert(Has_getMeshType<MeshBase> && !Has_setMeshType<MeshBase>);
static_assert(Has_getType<MeshSettingsVariablesBase> && !Has_setType<MeshSettingsVariablesBase>);
static_assert(Has_getType<SolverParameterBase> && !Has_setType<SolverParameterBase>);
static_assert(Has_getType<SolverStudyBase> && !Has_setType<SolverStudyBase> &&
              !Has_setVersion<SolverStudyBase>);
static_assert(Has_getSimulationParameterType<SimulationParameterBase> &&
              !Has_setSimulationParameterType<SimulationParameterBase>);
static_assert(Has_getType<SolutionStateVariablesBase> && !Has_setType<SolutionStateVariablesBase>);
static_assert(Has_setData<SolutionStateVariablesBase>);
static_assert(Has_setEncodingType<MeshEncodingBase>);
static_assert(Has_setType<GeometryReference>);

TEST(AccessorSetsTest, TheSettableTypeCodesMarkTheObjectModifiedAndStoreTheValue) {
  TrevalonCache cache("/project", 1);
  TrevalonMessages messages;
  Json::Value entry(Json::objectValue);
  entry["type"] = "GeometryReferenceEdge";
  entry["id"] = "edge";
  entry["attributes"] = Json::Value(Json::objectValue);

  GeometryReferenceEdge fresh;
  fresh.setType(fresh.getType() + 1);
  EXPECT_EQ(fresh.state(), New);  // a new object stays New

  GeometryReferenceEdge edge;
  const int32_t constructed = edge.getType();
  ASSERT_EQ(edge.load(cache, TrevalonJson(entry), messages, nullptr), 0);
  EXPECT_EQ(edge.getType(), constructed);  // nothing stored: the class's own code
  edge.setType(1000);                      // no name for it: stored as it comes
  EXPECT_EQ(edge.state(), Modified);
  EXPECT_EQ(edge.getType(), 1000);

  MeshSparseEncoding encoding;
  entry["type"] = "MeshSparseEncoding";
  entry["id"] = "encoding";
  ASSERT_EQ(encoding.load(cache, TrevalonJson(entry), messages, nullptr), 0);
  encoding.setEncodingType(MeshEncodingType::RunLength);
  EXPECT_EQ(encoding.state(), Modified);
  EXPECT_EQ(encoding.getEncodingType(), MeshEncodingType::RunLength);
}

}  // namespace
