// The type factory: makes a new object of the data-model class that a project file names. One
// process-wide registry lists every concrete class that can stand in a file, under its class name
// lower-cased; the schema fills it while the program starts, and it is only read afterwards.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace TrevalonDataModel {

class TrevalonUniqueObject;

using ObjectCreator = std::function<std::shared_ptr<TrevalonUniqueObject>()>;
using TypeRegistry = std::map<std::string, ObjectCreator>;

// A new, default-constructed object of the class typeName names, compared in lower case (ASCII only;
// no trimming, no namespace prefix); owned by the caller. An empty pointer when no registered class
// has that name. Any thread may call it.
std::shared_ptr<TrevalonUniqueObject> createObject(const std::string& typeName);

// The full registry, keyed by lower-cased class name.
const TypeRegistry& typeRegistry();

// Adds types to the registry (a name already there keeps its creator). Called by the schema's
// registration during static initialisation, before any lookup; not safe beside one.
void registerTypes(TypeRegistry types);

}  // namespace TrevalonDataModel
