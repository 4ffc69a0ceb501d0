/*
 * Lists the symbols a shared library defines by parsing the output of `nm`, and tells by prefix
 * whether a demangled name belongs to the exported namespace.
 */
#include "tests/api/ExportedSymbols.h"

#include <array>

#include "tests/support/ShellCommand.h"
#include "tests/support/TempFolder.h"

namespace orvtest {

std::optional<std::vector<std::string>> definedDynamicSymbols(const std::string& library) {
  const CommandRun nm = runCommand("nm -D --defined-only -C " + shellQuoted(library));
  if (nm.exitCode != 0) return std::nullopt;
  std::vector<std::string> names;
  // Demangled names may contain spaces, so the name is everything after the second space. A line
  // with fewer than two spaces is skipped.
  for (const std::string& line : splitLines(nm.output)) {
    // "<address> <type> <name>"
    const std::size_t nameStart = line.find(' ', line.find(' ') + 1);
    if (nameStart != std::string::npos) names.push_back(line.substr(nameStart + 1));
  }
  return names;
}

bool isInExportedNamespace(const std::string& name) {
  static const std::array<std::string, 4> kPrefixes = {
      "ORVELKASTOSolver::", "typeinfo for ORVELKASTOSolver::", "typeinfo name for ORVELKASTOSolver::",
      "vtable for ORVELKASTOSolver::"};
  for (const std::string& prefix : kPrefixes) {
    // Searching backwards from position 0 matches at the start only, so a name that merely
    // mentions the namespace in an argument does not count.
    if (name.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

}  // namespace orvtest
