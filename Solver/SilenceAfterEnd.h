// When a reader of a child's pipe gives up once the child has ended: the rest of the stream is read
// to its end, but a pipe that stays silent for a while after the end is taken as held open by someone
// else (a process that left the child's group) and is not waited for any longer. Time spent on bytes
// that keep coming never counts.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace ORVELKASTOSolver {

class SilenceAfterEnd {
 public:
  // `ended` tells whether the writer has ended (empty: never); `silence` is how long the pipe may stay
  // without a byte after that.
  SilenceAfterEnd(std::function<bool()> ended, std::chrono::milliseconds silence);

  // A byte arrived.
  void noteBytes();
  // True once the writer has ended and no byte came for `silence`, counted from the later of the
  // first call that saw the end and the last byte. One thread.
  bool reached();

 private:
  using Clock = std::chrono::steady_clock;

  std::function<bool()> ended_;
  std::chrono::milliseconds silence_;
  std::optional<Clock::time_point> endSeen_;
  Clock::time_point lastByte_{};
};

}  // namespace ORVELKASTOSolver
