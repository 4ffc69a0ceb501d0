// All limit arithmetic saturates at the largest 64-bit value, so neither a huge scaling factor nor a huge
// mesh can wrap a limit round into acceptance or refusal.
#include "Solver/JobSizeLimiter.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Solver/JobSizeLimiterByElementCount.h"
#include "Solver/JobSizeLimiterWithModes.h"

namespace ORVELKASTOSolver {
namespace {

constexpr unsigned kDefaultScalingFactor = 8;
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturatingMultiply(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? kMax64 : product;
}

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? kMax64 : sum;
}

// Reads like atoi (leading blanks, an optional sign, digits up to the first other character) but without
// its undefined overflow: a value beyond 64 bits is held at the bound of its sign.
long long leadingInteger(const char* text) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '+' && p[1] != '-') ++p;
  const char* end = p + std::strlen(p);
  long long value = 0;
  const std::errc error = std::from_chars(p, end, value).ec;
  if (error == std::errc::result_out_of_range) {
    return *p == '-' ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
  }
  return error == std::errc() ? value : 0;
}

const char* kAdviceWithModes =
    "Please increase the average element size, decrease the number of modes and/or simplify the model and "
    "try "
    "solving again.";

}  // namespace

unsigned meshLimitScalingFactor() {
  const char* text = std::getenv("PELMORA_MESH_LIMIT_SCALING_FACTOR");
  if (text == nullptr) return kDefaultScalingFactor;
  const long long value = leadingInteger(text);
  if (value < 1) return kDefaultScalingFactor;
  if (value > std::numeric_limits<unsigned>::max()) return std::numeric_limits<unsigned>::max();
  return static_cast<unsigned>(value);
}

std::string maximumMeshSizeMessage(std::uint64_t count) {
  return "The current maximum mesh size of " + std::to_string(count) + " elements has been exceeded.";
}

std::string meshLimitAdvice() {
  return "Please increase the average element size and/or simplify the model and try solving again.";
}

std::string maximumMeshSizeExceededText() {
  return "The current maximum mesh size has been exceeded.  " + meshLimitAdvice();
}

bool JobSizeLimiterByElementCount::check(std::uint32_t, std::uint32_t elements, std::string& message) const {
  const std::uint64_t limit = saturatingMultiply(meshLimitScalingFactor(), maxElements_);
  if (elements <= limit) return true;
  message = maximumMeshSizeMessage(limit) + "  " + meshLimitAdvice();
  return false;
}

bool JobSizeLimiterWithModes::check(std::uint32_t nodes, std::uint32_t elements, std::string& message) const {
  const std::uint64_t scale = meshLimitScalingFactor();
  const std::uint64_t nodeCost = saturatingMultiply(saturatingMultiply(costPerNodeAndMode_, modes_), nodes);
  const std::uint64_t need = saturatingAdd(nodeCost, saturatingMultiply(costPerElement_, elements));
  const std::uint64_t allowance = saturatingMultiply(saturatingMultiply(budget_, scale), 1000000);
  if (need <= allowance) return true;
  // When the nodes alone use up the allowance, no element fits: the message then names 0 elements.
  const std::uint64_t room = nodeCost < allowance ? allowance - nodeCost : 0;
  const std::uint64_t fitting = costPerElement_ != 0 ? room / costPerElement_ : 0;
  message = maximumMeshSizeMessage(fitting) + "  " +
            (modes_ < 2 ? meshLimitAdvice() : std::string(kAdviceWithModes));
  return false;
}

}  // namespace ORVELKASTOSolver
