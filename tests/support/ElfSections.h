// Whether a program or library was built with debug information: checks that adapt to a build without
// it ask its ELF file for the section that holds the source lines.
#pragma once

#include <filesystem>
#include <string>

namespace orvtest {

// Whether the 64-bit ELF file at `path` has a section of that name; false for a file that cannot be read
// or is no such ELF file.
bool hasElfSection(const std::filesystem::path& path, const std::string& name);

// Whether the file carries source lines (a ".debug_line" section).
inline bool hasLineInformation(const std::filesystem::path& path) {
  return hasElfSection(path, ".debug_line");
}

}  // namespace orvtest
