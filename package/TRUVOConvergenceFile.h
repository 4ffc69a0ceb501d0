// The content of "convergenceData.xml", the convergence table the refinement loop publishes in the
// study folder: the run's result type, thresholds, step count and target, and the selected rows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "diagnostics/TextException.h"
#include "package/ConvergenceBlock.h"

namespace ORVELKASTOSolver {

class TRUVOConvergenceFile {
 public:
  class Exception : public TextException {
   public:
    using TextException::TextException;
  };

  void setResultType(std::int32_t value) { resultType_ = value; }
  void setConvergenceThreshold(double value) { convergenceThreshold_ = value; }
  void setNumHrefinements(std::uint64_t value) { numHrefinements_ = value; }
  void setRefinementThreshold(double value) { refinementThreshold_ = value; }
  void setTargetResultComponent(std::uint32_t value) { targetResultComponent_ = value; }
  // The column ids and rows to write, for filling.
  ConvergenceBlock& block() { return block_; }
  const ConvergenceBlock& block() const { return block_; }

  // Writes the file through a temporary file that replaces `path` once complete. Throws Exception
  // "Couldn't find a DOM implementation" or, when the document cannot be built or saved, Exception or
  // Xml::Exception with the XML library's message; the previous file then stays. Needs an
  // Xml::PlatformScope; one thread at a time.
  void write(const std::filesystem::path& path) const;

 private:
  std::int32_t resultType_ = 0;
  double convergenceThreshold_ = 0.0;
  std::uint64_t numHrefinements_ = 0;
  double refinementThreshold_ = 0.0;
  std::uint32_t targetResultComponent_ = 0;
  ConvergenceBlock block_;
};

}  // namespace ORVELKASTOSolver
