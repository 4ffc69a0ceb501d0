// The constructor of SolverStudySimulation that stores a given study kind, through which its subclasses
// could pass their own.
#include "datamodel/schema/studies/SolverStudySimulation.h"

namespace TrevalonDataModel {

SolverStudySimulation::SolverStudySimulation(const char* className, int32_t type)
    : SolverStudySimulation(className) {
  mType.setValue(type);
}

}  // namespace TrevalonDataModel
