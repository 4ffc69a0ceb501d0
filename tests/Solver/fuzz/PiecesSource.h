// A fuzz input as the solver's end of the pipe: memory handed out whole or cut into reads of sizes drawn
// from a seed.
#pragma once

#include <poll.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Solver/PipeProtocol.h"

namespace ORVELKASTOSolver {

// With seed 1 every read takes what it asks for, else mostly short reads and now and then a long one.
// At its end a hang-up, or with `endInRead` a readable end that reads 0.
class PiecesSource : public PipeSource {
 public:
  PiecesSource(const std::uint8_t* data, std::size_t size, unsigned seed = 1u, bool endInRead = false)
      : data_(data), size_(size), state_(seed | 1u), endInRead_(endInRead) {}
  int poll(int, short& events) override {
    events = position_ < size_ || endInRead_ ? POLLIN : POLLHUP;
    return 1;
  }
  long read(void* buffer, std::size_t n) override {
    std::size_t piece = n;
    if (state_ != 1u) {
      state_ = state_ * 1103515245u + 12345u;
      piece = (state_ >> 16) % 8 == 0 ? n : 1 + (state_ >> 8) % 23;
    }
    n = std::min({n, size_ - position_, piece});
    std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    return static_cast<long>(n);
  }
  void pause(int) override {}

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  unsigned state_;
  bool endInRead_;
};

}  // namespace ORVELKASTOSolver
