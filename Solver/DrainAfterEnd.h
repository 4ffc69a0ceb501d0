// When a reader of a child's pipe stops once the child, and with it the rest of its process group, has
// ended. What waits in the pipe at that moment is the child's own output and is always read. Beyond it
// only a process that left the child's group can still write, and it may hold the pipe open, or go on
// writing, for ever: reading then stops after a silence, and at the latest after a total bound.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace ORVELKASTOSolver {

// One thread.
class DrainAfterEnd {
 public:
  // `ended` tells whether the writer has ended (empty: never); `fd` is the pipe read (not owned);
  // `silence` is how long the pipe may stay without a byte after the end, `limit` how long it is read
  // at most after the end once what waited there has been taken.
  DrainAfterEnd(std::function<bool()> ended, int fd, std::chrono::milliseconds silence,
                std::chrono::milliseconds limit);

  // `n` bytes were taken from the pipe.
  void noteBytes(std::size_t n);
  // True once the writer has ended and no byte came for `silence`, counted from the later of the first
  // call that saw the end and the last byte.
  bool silenceReached();
  // True once `limit` has passed since the first call that saw the end and every byte that waited in
  // the pipe then has been taken and handled; `unhandled`: bytes taken that the caller still holds.
  bool limitReached(std::size_t unhandled = 0);
  std::chrono::milliseconds limit() const { return limit_; }
  // The bytes noted so far.
  std::uint64_t taken() const { return taken_; }

 private:
  using Clock = std::chrono::steady_clock;

  // Whether the writer has ended; the first call that sees it notes the time and what waits.
  bool endSeen();

  std::function<bool()> ended_;
  int fd_;
  std::chrono::milliseconds silence_;
  std::chrono::milliseconds limit_;
  std::optional<Clock::time_point> endSeen_;
  Clock::time_point lastByte_{};
  std::uint64_t taken_ = 0;
  std::uint64_t owedAtEnd_ = 0;
};

}  // namespace ORVELKASTOSolver
