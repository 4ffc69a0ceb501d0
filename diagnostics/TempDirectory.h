// The system's temporary folder, as the standard library finds it, except that a variable set to an
// empty text counts as unset: an empty TMPDIR would otherwise name no folder and fail every caller.
#pragma once

#include <filesystem>
#include <system_error>

namespace ORVELKASTOSolver {

// The first of TMPDIR, TMP, TEMP and TEMPDIR that is set and not empty, else "/tmp"; it must be a
// folder. Throws std::filesystem::filesystem_error ("temp_directory_path") otherwise. Any thread.
std::filesystem::path temporaryDirectoryPath();
// The same; on failure `error` is set and the result is empty.
std::filesystem::path temporaryDirectoryPath(std::error_code& error);

}  // namespace ORVELKASTOSolver
