#include "Solver/PathExists.h"

#include <system_error>

namespace ORVELKASTOSolver {

namespace fs = std::filesystem;

bool pathExists(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  // Not found covers a missing entry and a path through a file alike.
  if (status.type() == fs::file_type::not_found) return false;
  if (ec) throw fs::filesystem_error("exists", path, ec);
  return true;
}

bool isFolderNoFollow(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

}  // namespace ORVELKASTOSolver
