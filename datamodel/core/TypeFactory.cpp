// The type factory over the registry that the schema's classes register with.
#include "datamodel/core/TypeFactory.h"

#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/TrevalonUniqueObject.h"

namespace TrevalonDataModel {

namespace {

TypeRegistry& registry() {
  // Made on first use, so that a registration from another file's static initialisation finds it
  // whatever the order in which the files' statics are made.
  static TypeRegistry types;
  return types;
}

}  // namespace

void registerTypes(TypeRegistry types) { registry().merge(types); }

const TypeRegistry& typeRegistry() { return registry(); }

std::shared_ptr<TrevalonUniqueObject> createObject(const std::string& typeName) {
  const TypeRegistry& registry = typeRegistry();
  auto it = registry.find(toLower(typeName));
  if (it == registry.end()) return nullptr;
  return it->second();
}

}  // namespace TrevalonDataModel
