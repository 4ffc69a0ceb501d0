// The type factory over the registry that the schema generator writes.
#include "datamodel/core/TypeFactory.h"

#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/TrevalonUniqueObject.h"

namespace TrevalonDataModel {

const TypeRegistry& typeRegistry() {
  // Filled inside the static's own initialisation, so concurrent first calls fill it exactly once.
  static const TypeRegistry registry = type_factory_detail::buildTypeRegistry();
  return registry;
}

std::shared_ptr<TrevalonUniqueObject> createObject(const std::string& typeName) {
  const TypeRegistry& registry = typeRegistry();
  auto it = registry.find(toLower(typeName));
  if (it == registry.end()) return nullptr;
  return it->second();
}

}  // namespace TrevalonDataModel
