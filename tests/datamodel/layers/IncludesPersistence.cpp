// Built in a layer's include context by DataModelLayers tests: below persistence the include is not
// found, above it the file builds.
#include "datamodel/persistence/TrevalonCache.h"
