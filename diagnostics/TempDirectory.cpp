/*
 * Picks one candidate folder, then checks it; the throwing overload wraps the error-code one, so
 * both accept the same folders.
 */
#include "diagnostics/TempDirectory.h"

#include <stdlib.h>

namespace ORVELKASTOSolver {

namespace fs = std::filesystem;

namespace {

fs::path namedFolder() {
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    // Not taken from the environment of a set-user-id program, as the standard library does.
    const char* value = ::secure_getenv(name);
    // The first non-empty value is final: if TMPDIR names a missing folder, TMP is not tried.
    if (value != nullptr && *value != '\0') return value;
  }
  return "/tmp";
}

}  // namespace

fs::path temporaryDirectoryPath(std::error_code& error) {
  fs::path folder = namedFolder();
  const fs::file_status status = fs::status(folder, error);
  if (!error && !fs::is_directory(status)) error = std::make_error_code(std::errc::not_a_directory);
  return error ? fs::path() : folder;
}

fs::path temporaryDirectoryPath() {
  std::error_code error;
  fs::path folder = temporaryDirectoryPath(error);
  // The failed call returned an empty path, so the candidate is looked up again.
  if (error) throw fs::filesystem_error("temp_directory_path", namedFolder(), error);
  return folder;
}

}  // namespace ORVELKASTOSolver
