// Reads the solver program's "summary.xml": the number of disconnected body groups, the value range of
// each result component and, when the solve tracks convergence, the result type, target and table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/TextException.h"
#include "package/ConvergenceBlock.h"

namespace ORVELKASTOSolver {

class TRUVOSummaryFile {
 public:
  class Exception : public TextException {
   public:
    using TextException::TextException;
  };

  // A value the file does not give is a quiet NaN.
  struct ResultComponent {
    double minValue;
    double maxValue;
  };

  // Resets, then fills the object from the file. Throws Exception for a missing, malformed or wrongly
  // rooted file, Xml::Exception for a missing required attribute, std::invalid_argument or
  // std::out_of_range for a number that cannot be read; the object is then unusable. Needs an
  // Xml::PlatformScope.
  void read(const std::filesystem::path& path);
  void reset();

  std::int32_t nDisconnectedBodyGroups() const { return nDisconnectedBodyGroups_; }
  // True once a "ConvergenceData" element was read that holds a usable table (rows with values).
  bool hasConvergenceData() const { return hasConvergenceData_ && !block_.holdsNoData(); }
  std::int32_t resultType() const { return resultType_; }
  const std::optional<std::int32_t>& targetResultComponent() const { return targetResultComponent_; }
  const ConvergenceBlock& block() const { return block_; }
  std::optional<ResultComponent> findResultComponent(std::int32_t id) const;

 private:
  std::map<std::int32_t, ResultComponent> resultComponents_;
  std::int32_t nDisconnectedBodyGroups_ = 0;
  bool hasConvergenceData_ = false;
  std::int32_t resultType_ = 0;
  std::optional<std::int32_t> targetResultComponent_;
  ConvergenceBlock block_;
};

// The pieces of `text` between runs of white space: a leading run gives an empty first piece, a
// trailing run no extra piece, an empty text one empty piece.
std::vector<std::string> splitOnWhitespace(const std::string& text);

}  // namespace ORVELKASTOSolver
