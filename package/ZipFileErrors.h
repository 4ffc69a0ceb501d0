// The errors of the zip wrapper's file-system side: std::filesystem::filesystem_error with the
// operation, the path and the system's error.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace ORVELKASTOSolver {

[[noreturn]] inline void raiseFileError(const char* operation, const std::filesystem::path& path, int error) {
  throw std::filesystem::filesystem_error(operation, path, std::error_code(error, std::system_category()));
}

// A NUL would end the name the system sees early: "..\0x" passes as a name yet reaches it as "..".
inline void rejectNul(const char* operation, const std::filesystem::path& path) {
  if (path.native().find('\0') != std::string::npos) raiseFileError(operation, path, EINVAL);
}

}  // namespace ORVELKASTOSolver
