// The exception that `execute` raises inside its guarded block for a request it cannot serve (no study
// chosen, a study the package does not hold, an unsupported identifier scheme, an unusable study id).
// Private to the library: `execute` catches and logs it.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace ORVELKASTOSolver {

class MainException : public std::exception {
 public:
  explicit MainException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace ORVELKASTOSolver
