// The one export macro, and the guard every public header shares: the library is built with hidden
// visibility and exports only what carries this mark, the ORVELKASTOSolver namespace.
#pragma once

// Reads the standard library's configuration, which the guard below checks.
#include <cstddef>

// The library is built with the C++11 std::string and std::list layout of libstdc++; a host built with
// the old one would hand it objects it reads as garbage (`SimulationComputeManager::logAnalyticsEvent`
// takes std::string).
#if defined(_GLIBCXX_USE_CXX11_ABI)
static_assert(_GLIBCXX_USE_CXX11_ABI != 0,
              "ORVELKASTOSolver needs the C++11 std::string ABI of libstdc++: build this host without "
              "-D_GLIBCXX_USE_CXX11_ABI=0");
#endif

#define ORVELKASTO_API __attribute__((visibility("default")))
