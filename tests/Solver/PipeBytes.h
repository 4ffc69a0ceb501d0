// The wire's bytes for the pipe tests: frames as the library writes them, and frame headers made by
// hand for frames it never would write.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Solver/PipeProtocol.h"

namespace orvtest {

// Keeps what is written; fails every write while `fail` is set.
class MemorySink : public ORVELKASTOSolver::PipeSink {
 public:
  int writeAll(const void* data, std::size_t n) override {
    if (fail) return -1;
    bytes.append(static_cast<const char*>(data), n);
    return 0;
  }
  std::string bytes;
  bool fail = false;
};

// The frame the library writes for message.
inline std::string encode(const ORVELKASTOSolver::TRUVOMsg& message) {
  MemorySink sink;
  EXPECT_EQ(ORVELKASTOSolver::writeMessage(message, sink), 0);
  return sink.bytes;
}

// A frame header: the message number and the payload length, little-endian.
inline std::string frameHeader(std::uint32_t number, std::uint32_t length) {
  unsigned char bytes[8];
  ORVELKASTOSolver::encodeUint32(bytes, number);
  ORVELKASTOSolver::encodeUint32(bytes + 4, length);
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace orvtest
