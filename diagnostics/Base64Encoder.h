// Incremental Base64 encoder (RFC 4648 section 4: standard alphabet, "=" padding, no line breaks). Bytes
// may arrive in any number of calls; the tail and padding are written when encoding finishes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ORVELKASTOSolver {

class Base64Encoder {
 public:
  using Sink = std::function<void(char)>;

  // `sink` receives each produced character. Not active until start().
  explicit Base64Encoder(Sink sink);
  // Finishes a still active encoding, so no tail is lost.
  virtual ~Base64Encoder();

  Base64Encoder(const Base64Encoder&) = delete;
  Base64Encoder& operator=(const Base64Encoder&) = delete;

  // Begins a new encoded run (any earlier state is forgotten).
  void start();
  // Encodes bytes; only meaningful while active.
  void encode(unsigned char byte);
  void encode(const char* bytes, std::size_t count);
  // Writes the pending bits and the padding; the output so far is then a multiple of 4 characters.
  // Does nothing when not active.
  void finish();
  bool active() const { return active_; }

 private:
  void put(int sixBits);

  Sink sink_;
  bool active_ = false;
  int pendingBits_ = 0;
  int position_ = 0;
  std::int64_t produced_ = 0;
};

}  // namespace ORVELKASTOSolver
