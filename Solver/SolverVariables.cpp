// Solver-variable lookup over the setup's list, a prefixed list, the environment and the store.
#include "Solver/SolverVariables.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "Solver/Registry.h"
#include "api/ExecutionSetup.h"
#include "diagnostics/TextConversion.h"

namespace ORVELKASTOSolver {

namespace {

// The lookups try their sources in turn and stop at the first that holds the name, so an empty
// value found early hides a later one. Both list lookups share one matcher and fall through to the
// same environment and store lookup. The prefix goes before the name for the list and the
// environment, but not for setup entries or the store.
constexpr const char* kPrefix = "TRUVO_";

// The rest of the first entry that begins with `start` (which ends with the equals sign).
template <typename Entries>
std::optional<std::string> valueAfterPrefix(const Entries& entries, const std::string& start) {
  for (const auto& entry : entries) {
    const std::string_view text(entry);
    // An entry shorter than `start` is clipped, not an error, and compares unequal. With start
    // "A=", "AB=1" is passed over and "A=x=y" gives "x=y".
    if (text.substr(0, start.size()) == start) return std::string(text.substr(start.size()));
  }
  return std::nullopt;
}

std::optional<std::string> registryValue(const std::string& name) {
  const std::optional<RegistryValue> value =
      Registry::machine().lookup(kTruvoVariablesRegistryKey, toWide(name, InvalidText::replace));
  if (!value) return std::nullopt;
  switch (value->type) {
    case RegistryValue::Type::text: {
      const std::wstring& text = value->text;
      // Ends the text at its first NUL; without one, `find` gives npos and the whole text is kept.
      return toUtf8(text.substr(0, text.find(L'\0')), InvalidText::replace);
    }
    case RegistryValue::Type::number:
      return std::to_string(value->number);
    case RegistryValue::Type::other:
      // Counts as missing, so the caller's default applies.
      break;
  }
  return std::nullopt;
}

}  // namespace

std::string truvoVariableFromSetup(const ExecutionSetup& setup, const std::string& name,
                                   const std::string& defaultValue) {
  const auto [count, texts] = setup.truvoEnvironmentVariables();
  // The views borrow the setup's texts; the match is copied out before returning.
  std::vector<std::string_view> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) entries.emplace_back(texts[i]);
  if (auto value = valueAfterPrefix(entries, name + "=")) return *value;
  return truvoVariableFromEnvironmentOrRegistry(name, defaultValue);
}

std::string truvoVariableFromList(const std::vector<std::string>& list, const std::string& name,
                                  const std::string& defaultValue) {
  if (auto value = valueAfterPrefix(list, kPrefix + name + "=")) return *value;
  return truvoVariableFromEnvironmentOrRegistry(name, defaultValue);
}

std::string truvoVariableFromEnvironmentOrRegistry(const std::string& name, const std::string& defaultValue) {
  if (const char* value = std::getenv((kPrefix + name).c_str())) return value;
  if (auto value = registryValue(name)) return *value;
  return defaultValue;
}

bool isTruvoVariableSetTo(const ExecutionSetup& setup, const std::string& assignment) {
  const std::size_t equals = assignment.find('=');
  const std::string name = assignment.substr(0, equals);
  // Splits at the first equals sign: "A=b=c" expects "b=c". Without one, the whole text is the
  // name and an unset or empty variable matches.
  const std::string expected = equals == std::string::npos ? std::string() : assignment.substr(equals + 1);
  return truvoVariableFromSetup(setup, name, "") == expected;
}

}  // namespace ORVELKASTOSolver
