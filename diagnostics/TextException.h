// The base of the components' own `Exception` classes: an exception that carries its whole text,
// built by the component when it throws, and the one form in which a system error number joins it.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace ORVELKASTOSolver {

class TextException : public std::exception {
 public:
  explicit TextException(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// "<text> [errno = <errorNumber>]".
inline std::string withErrorNumber(const std::string& text, int errorNumber) {
  return text + " [errno = " + std::to_string(errorNumber) + "]";
}

}  // namespace ORVELKASTOSolver
