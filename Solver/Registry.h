// The machine-wide settings store that solver variables fall back to. This platform has none, so the
// process-wide store answers "absent"; tests put a store of their own in its place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ORVELKASTOSolver {

// One stored value: a text or a 32-bit number; `other` stands for any type the library does not use.
struct RegistryValue {
  enum class Type { text, number, other };
  Type type = Type::other;
  std::wstring text;
  std::uint32_t number = 0;
};

class Registry {
 public:
  virtual ~Registry();

  // The value `valueName` under the local-machine key `keyPath`; nothing when the key or the value is
  // absent or cannot be read.
  virtual std::optional<RegistryValue> lookup(const std::wstring& keyPath,
                                              const std::wstring& valueName) const = 0;

  // The process-wide store. Any thread.
  static const Registry& machine();
  // Replaces the process-wide store with `registry` (borrowed; null puts the platform's store back) and
  // returns the one it replaces. Not while another thread looks up a value.
  static const Registry* replaceMachine(const Registry* registry);
};

}  // namespace ORVELKASTOSolver
