// A memory budget that weighs each node by the number of requested modes (modal and buckling studies):
// costPerNodeAndMode x modes x nodes + costPerElement x elements must stay within budget x scale x 10^6.
#pragma once

#include "Solver/JobSizeLimiter.h"

namespace ORVELKASTOSolver {

class JobSizeLimiterWithModes : public JobSizeLimiter {
 public:
  // `budget` in millions of units at scale 1.
  JobSizeLimiterWithModes(std::uint32_t modes, std::uint32_t budget, std::uint32_t costPerElement,
                          std::uint32_t costPerNodeAndMode)
      : modes_(modes),
        budget_(budget),
        costPerElement_(costPerElement),
        costPerNodeAndMode_(costPerNodeAndMode) {}
  bool check(std::uint32_t nodes, std::uint32_t elements, std::string& message) const override;

 private:
  std::uint32_t modes_;
  std::uint32_t budget_;
  std::uint32_t costPerElement_;
  std::uint32_t costPerNodeAndMode_;
};

}  // namespace ORVELKASTOSolver
