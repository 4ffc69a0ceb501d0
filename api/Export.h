// The one export macro: the library is built with hidden visibility and exports only what
// carries this mark, the ORVELKASTOSolver namespace.
#pragma once

#define ORVELKASTO_API __attribute__((visibility("default")))
