// "truvoErrors.xml" in the form the solver program writes it, for failures the solver left no file for:
// one "error" element per record with its code, description and warning flag.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics/TextException.h"

namespace ORVELKASTOSolver {

class TRUVOErrorsFile {
 public:
  class Exception : public TextException {
   public:
    using TextException::TextException;
  };

  struct Error {
    std::int32_t code;
    std::string description;  // UTF-8
    bool warning;
  };

  void addError(std::int32_t code, const std::string& description) {
    errors_.push_back({code, description, false});
  }
  void addWarning(std::int32_t code, const std::string& description) {
    errors_.push_back({code, description, true});
  }
  const std::vector<Error>& errors() const { return errors_; }

  // Writes the file through a temporary file that replaces `path` once complete. Throws Exception
  // "Couldn't find a DOM implementation", or Xml::Exception when the document cannot be built or saved
  // (the previous file then stays). Needs an Xml::PlatformScope.
  void write(const std::filesystem::path& path) const;

 private:
  std::vector<Error> errors_;
};

}  // namespace ORVELKASTOSolver
