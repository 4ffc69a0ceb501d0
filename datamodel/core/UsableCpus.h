// The CPUs this process may use, how many threads a piece of work is worth, and running it on them,
// for the data model: the library's one rule and its one way of starting threads (diagnostics/).
#pragma once

#include "diagnostics/HelperThreads.h"
#include "diagnostics/UsableCpus.h"

namespace TrevalonDataModel {

using ORVELKASTOSolver::runOnThreads;
using ORVELKASTOSolver::threadsFor;
using ORVELKASTOSolver::usableCpus;

}  // namespace TrevalonDataModel
