/*
 * Pins the order in which a solver variable is resolved: the setup's own list, then the process
 * environment under the TRUVO_ prefix, then the machine store, and last the caller's default. The
 * fixture puts a fake store in place of the machine's and clears the environment variable before
 * and after each test, so both process-wide sources start out empty. Tests give the later sources
 * a different value, or read the fake's lookup count, to show which source gave the answer.
 */
#include "Solver/SolverVariables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Solver/Registry.h"
#include "api/ExecutionSetup.h"

using namespace ORVELKASTOSolver;

namespace {

// A machine store with chosen values that counts its lookups.
class FakeRegistry : public Registry {
 public:
  std::map<std::wstring, RegistryValue> values;
  // Mutable because lookup() is const in the interface, yet has to leave a trace that tests can
  // read.
  mutable int lookups = 0;
  mutable std::wstring lastKey;

  // Finds by value name alone and merely records the key path, so a wrong key still gets an
  // answer; a test that cares about the key must compare lastKey.
  std::optional<RegistryValue> lookup(const std::wstring& keyPath,
                                      const std::wstring& valueName) const override {
    ++lookups;
    lastKey = keyPath;
    auto found = values.find(valueName);
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
};

class SolverVariables : public ::testing::Test {
 protected:
  SolverVariables() {
    // The store is process-wide, so the one it replaces is kept to be put back.
    previous_ = Registry::replaceMachine(&registry);
    unsetenv("TRUVO_KeepSolutionFolder");
  }
  ~SolverVariables() override {
    // Runs before the members are destroyed, so the process never keeps a pointer to the dead
    // fake.
    Registry::replaceMachine(previous_);
    unsetenv("TRUVO_KeepSolutionFolder");
  }

  static RegistryValue text(const std::wstring& value) {
    RegistryValue v;
    v.type = RegistryValue::Type::text;
    v.text = value;
    return v;
  }
  static RegistryValue number(std::uint32_t value) {
    RegistryValue v;
    v.type = RegistryValue::Type::number;
    v.number = value;
    return v;
  }

  FakeRegistry registry;

 private:
  const Registry* previous_ = nullptr;
};

TEST_F(SolverVariables, SetupListComesFirst) {
  // Environment and store both say 0, so a match with 1 can come from the list alone.
  setenv("TRUVO_KeepSolutionFolder", "0", 1);
  registry.values[L"KeepSolutionFolder"] = number(0);
  ExecutionSetup setup;
  setup.addTRUVOEnvironmentVariable("KeepSolutionFolder=1");
  EXPECT_TRUE(isTruvoVariableSetTo(setup, "KeepSolutionFolder=1"));
  EXPECT_EQ(registry.lookups, 0);
}

TEST_F(SolverVariables, ListMatchIsTheWholeNameWithItsEqualsSignAndTheFirstEntryWins) {
  struct Case {
    std::vector<const char*> entries;
    const char* expected;
  };
  // Rows expecting "fallback" also run through the environment and the store, which are both empty
  // here.
  const Case cases[] = {
      {{"KeepSolutionFolderX=1"}, "fallback"},  // a longer name is another variable
      {{"keepsolutionfolder=1"}, "fallback"},   // case-sensitive
      {{"KeepSolutionFolder=2", "KeepSolutionFolder=3"}, "2"},
      {{"Other=1", "KeepSolutionFolder=a=b"}, "a=b"},  // the value may hold equals signs
      {{"KeepSolutionFolder="}, ""},                   // an empty value is a value
  };
  for (const Case& c : cases) {
    ExecutionSetup setup;
    for (const char* entry : c.entries) setup.addTRUVOEnvironmentVariable(entry);
    EXPECT_EQ(truvoVariableFromSetup(setup, "KeepSolutionFolder", "fallback"), c.expected)
        << c.entries.front();
  }
}

TEST_F(SolverVariables, PrefixedListIsSearchedWithTheSolverPrefix) {
  // The unprefixed entry stands first with another value, so the answer 1 shows that it was passed
  // over.
  const std::vector<std::string> list = {"KeepSolutionFolder=2", "TRUVO_KeepSolutionFolder=1"};
  EXPECT_EQ(truvoVariableFromList(list, "KeepSolutionFolder", "0"), "1");
  EXPECT_EQ(truvoVariableFromList({"KeepSolutionFolder=2"}, "KeepSolutionFolder", "0"), "0");
}

TEST_F(SolverVariables, NothingSetAnywhereGivesTheDefault) {
  EXPECT_EQ(truvoVariableFromList({}, "KeepSolutionFolder", "0"), "0");
  // Shows that the store was really asked before the default was used, and under which key.
  EXPECT_EQ(registry.lastKey, L"SOFTWARE\\Quarvine\\Simulation\\RegistryTRUVO");
  ExecutionSetup setup;
  EXPECT_FALSE(isTruvoVariableSetTo(setup, "KeepSolutionFolder=1"));
}

TEST_F(SolverVariables, EmptyEnvironmentValueIsAValueAndTheStoreIsNotAsked) {
  setenv("TRUVO_KeepSolutionFolder", "", 1);
  registry.values[L"KeepSolutionFolder"] = number(1);
  EXPECT_EQ(truvoVariableFromEnvironmentOrRegistry("KeepSolutionFolder", "0"), "");
  EXPECT_EQ(registry.lookups, 0);
}

TEST_F(SolverVariables, EnvironmentComesBeforeTheStore) {
  setenv("TRUVO_KeepSolutionFolder", "1", 1);
  registry.values[L"KeepSolutionFolder"] = number(0);
  ExecutionSetup setup;
  // A list without the wanted name doesn't end the search; it moves on to the environment.
  setup.addTRUVOEnvironmentVariable("Other=1");
  EXPECT_TRUE(isTruvoVariableSetTo(setup, "KeepSolutionFolder=1"));
}

TEST_F(SolverVariables, StoreValuesByType) {
  struct Case {
    RegistryValue value;
    const char* expected;
  };
  RegistryValue other;
  other.type = RegistryValue::Type::other;
  other.text = L"ignored";
  // The text with a NUL needs its explicit length 7 (3 + 1 + 3); without it the string would
  // already end at the NUL and the row would test nothing.
  const Case cases[] = {
      {number(1), "1"},
      {number(4'294'967'295u), "4294967295"},  // unsigned decimal
      {text(L"abc"), "abc"},
      {text(std::wstring(L"abc\0def", 7)), "abc"},      // up to the first NUL
      {text(L"gr\u00fc\u00df"), "gr\xc3\xbc\xc3\x9f"},  // as UTF-8
      {other, "fallback"},
  };
  for (const Case& c : cases) {
    registry.values[L"KeepSolutionFolder"] = c.value;
    EXPECT_EQ(truvoVariableFromEnvironmentOrRegistry("KeepSolutionFolder", "fallback"), c.expected);
  }
}

TEST(Registry, ThisPlatformsStoreAnswersAbsent) {
  // A plain TEST without the fixture, so the platform's own store answers and not the fake.
  EXPECT_FALSE(Registry::machine().lookup(kTruvoVariablesRegistryKey, L"KeepSolutionFolder").has_value());
}

}  // namespace
