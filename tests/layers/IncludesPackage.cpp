// Built in a layer's include context by the layer probes: below the package layer the include is not
// found, above it the file builds.
#include "package/Xml.h"
