// Lookup of solver variables: named settings for the solver program and the library. A variable comes
// from the given list first, then from the process environment ("TRUVO_<name>"), then from the
// machine-wide store, and otherwise takes the caller's default. An empty value is a value. These
// lookups take no lock; call them on the thread that runs `execute`.
#pragma once

#include <string>
#include <vector>

namespace ORVELKASTOSolver {

class ExecutionSetup;

// Machine-wide key that holds solver variables, one value per name without prefix.
inline constexpr const wchar_t* kTruvoVariablesRegistryKey = L"SOFTWARE\\Quarvine\\Simulation\\RegistryTRUVO";

// The value of the first setup entry that begins with "<name>=", else the environment or store value,
// else `defaultValue`. May build the setup's pointer array.
std::string truvoVariableFromSetup(const ExecutionSetup& setup, const std::string& name,
                                   const std::string& defaultValue);

// The same over a list of prefixed entries ("TRUVO_<name>=value").
std::string truvoVariableFromList(const std::vector<std::string>& list, const std::string& name,
                                  const std::string& defaultValue);

// "TRUVO_<name>" from the environment when set (also when empty), else the machine-wide value (a text
// as UTF-8, a 32-bit number as unsigned decimal), else `defaultValue`.
std::string truvoVariableFromEnvironmentOrRegistry(const std::string& name, const std::string& defaultValue);

// `assignment` is "name=value": true when `truvoVariableFromSetup` with that name and an empty default
// gives exactly that value.
bool isTruvoVariableSetTo(const ExecutionSetup& setup, const std::string& assignment);

}  // namespace ORVELKASTOSolver
