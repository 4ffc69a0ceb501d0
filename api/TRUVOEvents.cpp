// Out-of-line special members, so that a host class derived in another module links against the library.
#include "api/TRUVOEvents.h"

namespace ORVELKASTOSolver {

TRUVOEvents::TRUVOEvents() = default;
TRUVOEvents::TRUVOEvents(const TRUVOEvents&) = default;
TRUVOEvents& TRUVOEvents::operator=(const TRUVOEvents&) { return *this; }
TRUVOEvents::~TRUVOEvents() = default;

}  // namespace ORVELKASTOSolver
