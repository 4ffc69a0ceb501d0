// The solver's result-component codes and the mesh field types they stand for.
#include <algorithm>
#include <iterator>

#include "datamodel/schema/geometry/MeshFieldTypeFromResultComponent.h"

namespace TrevalonDataModel {

namespace {

// Translates a result-component code to a mesh field type by binary search over a constant table
// of code and type pairs. The search relies on the table's ascending codes: an entry added out of
// order could make its own code or others come back as Undefined.
struct ResultComponent {
  int32_t code;
  int32_t fieldType;
};

// Sorted by code.
constexpr ResultComponent kResultComponents[] = {
    {1, MeshFieldType::VMStress},
    {2, MeshFieldType::Displacements},
    {6, MeshFieldType::FirstPrincipalStress},
    {8, MeshFieldType::ThirdPrincipalStress},
    {9, MeshFieldType::NormalXXStress},
    {10, MeshFieldType::ShearXYStress},
    {11, MeshFieldType::ShearXZStress},
    {12, MeshFieldType::NormalYYStress},
    {13, MeshFieldType::ShearYZStress},
    {14, MeshFieldType::NormalZZStress},
    {15, MeshFieldType::Temperature},
    {16, MeshFieldType::HeatFlux},
    {20, MeshFieldType::Acceleration},
    {24, MeshFieldType::Velocity},
    {57, MeshFieldType::SafetyFactor},
    {58, MeshFieldType::NormalXXStrain},
    {59, MeshFieldType::ShearXYStrain},
    {60, MeshFieldType::ShearXZStrain},
    {61, MeshFieldType::NormalYYStrain},
    {62, MeshFieldType::ShearYZStrain},
    {63, MeshFieldType::NormalZZStrain},
    {76, MeshFieldType::ContactPressure},
    {80, MeshFieldType::EquivalentStrain},
    {81, MeshFieldType::FirstPrincipalStrain},
    {83, MeshFieldType::ThirdPrincipalStrain},
    {101, MeshFieldType::ShapeOptimization},
    {123, MeshFieldType::ReactionForce},
    {127, MeshFieldType::ReactionMoment},
    {131, MeshFieldType::AppliedForce},
    {135, MeshFieldType::AppliedMoment},
    {139, MeshFieldType::ThermalGradient},
    {144, MeshFieldType::ContactForce},
};

}  // namespace

MeshFieldType meshFieldTypeFromResultComponent(int32_t code) {
  // Finds the first entry whose code is not below the one asked for, which need not be equal: code
  // 3 lands on the entry for 6.
  const auto* found =
      std::lower_bound(std::begin(kResultComponents), std::end(kResultComponents), code,
                       [](const ResultComponent& entry, int32_t c) { return entry.code < c; });
  // The end test must come first. Code 200 lies past the last entry, 144, so found points at no
  // entry and must not be read. The second test rejects gaps such as 3.
  if (found == std::end(kResultComponents) || found->code != code)
    return MeshFieldType(MeshFieldType::Undefined);
  return MeshFieldType(found->fieldType);
}

}  // namespace TrevalonDataModel
