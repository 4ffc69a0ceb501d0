// The receiver runs in the destructor, once per builder.
#include "diagnostics/StringStreamBuilder.h"

#include <utility>

namespace ORVELKASTOSolver {

StringStreamBuilder::StringStreamBuilder(Receiver receiver) : receiver_(std::move(receiver)) {}

StringStreamBuilder::~StringStreamBuilder() { receiver_(str()); }

}  // namespace ORVELKASTOSolver
