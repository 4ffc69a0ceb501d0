// Limits the element count only: the scaled maximum, nodes not weighed.
#pragma once

#include "Solver/JobSizeLimiter.h"

namespace ORVELKASTOSolver {

class JobSizeLimiterByElementCount : public JobSizeLimiter {
 public:
  // `maxElements` at scale 1.
  explicit JobSizeLimiterByElementCount(std::uint32_t maxElements) : maxElements_(maxElements) {}
  bool check(std::uint32_t nodes, std::uint32_t elements, std::string& message) const override;

 private:
  std::uint32_t maxElements_;
};

}  // namespace ORVELKASTOSolver
