// Builds a text in one expression and hands it on: StringStreamBuilder(receiver) << a << b; the
// receiver gets the whole text when the temporary is destroyed at the end of the full expression.
#pragma once

#include <functional>
#include <sstream>
#include <string>

namespace ORVELKASTOSolver {

class StringStreamBuilder : public std::basic_ostringstream<char> {
 public:
  using Receiver = std::function<void(const std::string&)>;

  // `receiver` must not be empty and must not throw (it runs in the destructor).
  explicit StringStreamBuilder(Receiver receiver);
  // Calls the receiver with everything written.
  ~StringStreamBuilder() override;

  StringStreamBuilder(const StringStreamBuilder&) = delete;
  StringStreamBuilder& operator=(const StringStreamBuilder&) = delete;

 private:
  Receiver receiver_;
};

}  // namespace ORVELKASTOSolver
