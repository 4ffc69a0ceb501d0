// The check that refuses meshes too large for the job, and the texts and scaling factor its forms share.
// The project wrapper picks the form from the study's simulation type.
#pragma once

#include <cstdint>
#include <string>

namespace ORVELKASTOSolver {

class JobSizeLimiter {
 public:
  virtual ~JobSizeLimiter() = default;
  // True when the mesh is accepted (`message` untouched); on refusal `message` is replaced by the text
  // the user reads. Reads the scaling factor anew. Any thread.
  virtual bool check(std::uint32_t nodes, std::uint32_t elements, std::string& message) const = 0;
};

// "PELMORA_MESH_LIMIT_SCALING_FACTOR" read as a leading decimal integer; 8 when unset, below 1 or no
// number. A value beyond 32 bits is held at the largest unsigned value.
unsigned meshLimitScalingFactor();

// "The current maximum mesh size of <count> elements has been exceeded."
std::string maximumMeshSizeMessage(std::uint64_t count);
std::string meshLimitAdvice();
// The form without a number, followed by the advice.
std::string maximumMeshSizeExceededText();

}  // namespace ORVELKASTOSolver
