// The data model's temporary files are the library's own (diagnostics/TemporaryFiles.h):
// "<target>.tmp-<id>" beside the target, which is also the form the commit records of earlier saves
// name them by, and what the clean-up of a killed save recognises.
#pragma once

#include "diagnostics/TemporaryFiles.h"

namespace TrevalonDataModel {

using ORVELKASTOSolver::createTemporaryFile;
using ORVELKASTOSolver::isRandomIdText;
using ORVELKASTOSolver::isTemporaryName;
using ORVELKASTOSolver::kRandomIdLength;
using ORVELKASTOSolver::kTemporaryInfix;
using ORVELKASTOSolver::temporaryTargetName;

}  // namespace TrevalonDataModel
