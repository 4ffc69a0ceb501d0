/*
 * Polls a condition against a steady deadline, which clock changes cannot move.
 */
#include "tests/support/WaitUntil.h"

#include <thread>

namespace orvtest {

namespace {
constexpr std::chrono::milliseconds kPoll{20};
}  // namespace

bool waitUntil(std::chrono::milliseconds limit, const std::function<bool()>& reached) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (reached()) return true;
    std::this_thread::sleep_for(kPoll);
  }
  // With a limit of 0 the loop is skipped and this is the only check.
  return reached();
}

}  // namespace orvtest
