// What a shared library of this project may export: its dynamic symbol table, read through `nm -D`,
// and the rule that every name in it belongs to the ORVELKASTOSolver namespace.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvtest {

// The demangled names of the dynamic symbols `library` defines; nullopt when `nm` fails.
std::optional<std::vector<std::string>> definedDynamicSymbols(const std::string& library);

// True for a name of the exported namespace: one of its functions or objects, or the typeinfo,
// typeinfo name or vtable of one of its classes.
bool isInExportedNamespace(const std::string& name);

}  // namespace orvtest
