// What is under a name in the work or solve folder, told without following a symbolic link.
#pragma once

#include <filesystem>

namespace ORVELKASTOSolver {

// True when anything is at `path`, a symbolic link included (whatever it points to, nothing included);
// false only when nothing is there (no such entry, or a component of the path is no folder). Any other
// failure throws std::filesystem::filesystem_error "exists". Any thread.
bool pathExists(const std::filesystem::path& path);

// True when a folder itself is at `path`: a link there, even to a folder, is none, and so is a path
// that cannot be looked at. Any thread.
bool isFolderNoFollow(const std::filesystem::path& path);

}  // namespace ORVELKASTOSolver
