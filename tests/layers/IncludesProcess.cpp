// Built in a layer's include context by the layer probes: below process the include is not found,
// above it the file builds.
#include "process/Pipe.h"
