// The platform's machine-wide store: none here, so every lookup answers "absent".
#include "Solver/Registry.h"

#include <atomic>

namespace ORVELKASTOSolver {

namespace {

class AbsentRegistry final : public Registry {
 public:
  std::optional<RegistryValue> lookup(const std::wstring&, const std::wstring&) const override {
    return std::nullopt;
  }
};

const Registry& platformRegistry() {
  static const AbsentRegistry registry;
  return registry;
}

std::atomic<const Registry*> g_replacement{nullptr};

}  // namespace

Registry::~Registry() = default;

const Registry& Registry::machine() {
  // Loaded once, so the null test and the dereference use the same pointer even if the store is
  // replaced in between.
  const Registry* replacement = g_replacement.load();
  return replacement != nullptr ? *replacement : platformRegistry();
}

// Returns null when the platform's store was in force, so passing the result back restores the
// earlier state.
const Registry* Registry::replaceMachine(const Registry* registry) {
  return g_replacement.exchange(registry);
}

}  // namespace ORVELKASTOSolver
