// Helpers through std::thread; a start the system refuses throws std::system_error there.
#include "diagnostics/HelperThreads.h"

#include <system_error>
#include <utility>

namespace ORVELKASTOSolver {

void runOnThreads(std::size_t threads, const std::function<void(std::size_t)>& work) {
  // The helpers call the caller's function itself: no copy of what it holds.
  HelperThreads helpers(std::cref(work));
  const std::size_t started = threads > 1 ? helpers.startUpTo(threads - 1) : 0;
  work(0);
  for (std::size_t part = started + 1; part < threads; ++part) work(part);
  helpers.join();
}

HelperThreads::HelperThreads(std::function<void(std::size_t)> work, std::function<void()> stop)
    : work_(std::move(work)), stop_(std::move(stop)) {}

HelperThreads::~HelperThreads() { join(); }

bool HelperThreads::startOne() {
  if (refused_) return false;
  const std::size_t thread = threads_.size() + 1;
  try {
    threads_.emplace_back([this, thread] { work_(thread); });
  } catch (const std::system_error&) {
    refused_ = true;
    return false;
  }
  return true;
}

std::size_t HelperThreads::startUpTo(std::size_t helpers) {
  // Reserved before any thread starts, so that a failing growth throws with none more running.
  if (helpers > threads_.size()) threads_.reserve(helpers);
  while (threads_.size() < helpers && startOne()) {
  }
  return threads_.size();
}

void HelperThreads::join() {
  if (stop_) stop_();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

}  // namespace ORVELKASTOSolver
