// Out-of-line special members, so that a host class derived in another module links against the library.
#include "api/TRUVOProgressReport.h"

namespace ORVELKASTOSolver {

TRUVOProgressReport::TRUVOProgressReport() = default;
TRUVOProgressReport::TRUVOProgressReport(const TRUVOProgressReport&) = default;
TRUVOProgressReport& TRUVOProgressReport::operator=(const TRUVOProgressReport&) { return *this; }
TRUVOProgressReport::~TRUVOProgressReport() = default;

}  // namespace ORVELKASTOSolver
