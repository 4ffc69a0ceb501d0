// The class name of a container's element type as text ("MeshField" for MeshField): the "<T>" of the
// containers' messages and the class the type factory makes when a stored class is unknown. Taken
// from the type itself, so it needs no object of T (making one would draw an id).
#pragma once

#include <string>
#include <typeinfo>

namespace TrevalonDataModel {

// The unqualified class name of type (namespaces and template arguments' qualifiers dropped from the
// front).
std::string unqualifiedClassName(const std::type_info& type);

template <typename T>
struct TrevalonClassName {
  static const char* get() {
    static const std::string name = unqualifiedClassName(typeid(T));
    return name.c_str();
  }
};

}  // namespace TrevalonDataModel
