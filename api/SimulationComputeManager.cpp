// Out-of-line special members and the job's allocation functions, so that a host class derived in
// another module links against the library and a host-made job can be deleted here.
#include "api/SimulationComputeManager.h"

#include <new>

namespace ORVELKASTOSolver {

SimulationComputeManager::Job::Job() = default;
SimulationComputeManager::Job::Job(const Job&) = default;
SimulationComputeManager::Job& SimulationComputeManager::Job::operator=(const Job&) { return *this; }
SimulationComputeManager::Job::~Job() = default;

void* SimulationComputeManager::Job::operator new(std::size_t size) { return ::operator new(size); }
void SimulationComputeManager::Job::operator delete(void* pointer) { ::operator delete(pointer); }

SimulationComputeManager::SimulationComputeManager() = default;
SimulationComputeManager::SimulationComputeManager(const SimulationComputeManager&) = default;
SimulationComputeManager& SimulationComputeManager::operator=(const SimulationComputeManager&) {
  return *this;
}
SimulationComputeManager::~SimulationComputeManager() = default;

}  // namespace ORVELKASTOSolver
