// The constructor of ProblemDefinitionStudySimulation that stores a given study kind instead of its own.
#include "datamodel/schema/studies/ProblemDefinitionStudySimulation.h"

namespace TrevalonDataModel {

ProblemDefinitionStudySimulation::ProblemDefinitionStudySimulation(const char* className, int32_t type)
    : ProblemDefinitionStudySimulation(className) {
  mType.setValue(type);
}

}  // namespace TrevalonDataModel
