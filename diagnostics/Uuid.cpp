// One Mersenne-twister engine for the process, seeded once at load from the system's random device.
// The engine carries state between draws, so it is guarded: the package extractor and the crash report
// writer may draw at the same time.
#include "diagnostics/Uuid.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <sstream>

namespace ORVELKASTOSolver {

namespace {

std::uint32_t makeSeed() {
  try {
    std::random_device device;
    return device();
  } catch (...) {
    // Without a random device, the clock still gives different processes different identifiers.
    return static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
  }
}

struct UuidGenerator {
  std::mutex lock;
  std::mt19937 engine{makeSeed()};
};

UuidGenerator& generator() {
  static UuidGenerator instance;
  return instance;
}

// Created at load so that the engine is seeded before any thread starts.
[[maybe_unused]] const UuidGenerator& loadTimeGenerator = generator();

}  // namespace

std::string generateUuid() {
  UuidGenerator& gen = generator();
  std::uniform_int_distribution<int> digit(0, 15);
  std::uniform_int_distribution<int> variant(8, 11);
  std::ostringstream out;
  out << std::hex;
  std::lock_guard<std::mutex> hold(gen.lock);
  auto digits = [&](int count) {
    for (int k = 0; k < count; ++k) out << digit(gen.engine);
  };
  digits(8);
  out << "-";
  digits(4);
  out << "-4";
  digits(3);
  out << "-";
  out << variant(gen.engine);
  digits(3);
  out << "-";
  digits(12);
  return out.str();
}

const std::string& nilUuid() {
  static const std::string nil = "00000000-0000-0000-0000-000000000000";
  return nil;
}

}  // namespace ORVELKASTOSolver
