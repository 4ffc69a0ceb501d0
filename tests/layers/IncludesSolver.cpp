// Built in a layer's include context by the layer probes: in the layers below the solve layer (the
// package layer, the api types) the include is not found, above it the file builds.
#include "Solver/PathExists.h"
