// A stream buffer placed in front of another that base64-encodes what passes while switched on by the
// manipulators base64On / base64Off, and passes everything else through unchanged.
#pragma once

#include <cstdint>
#include <ostream>
#include <streambuf>

#include "diagnostics/Base64Encoder.h"

namespace ORVELKASTOSolver {

class Base64OStreamBuf : public std::basic_streambuf<char> {
 public:
  // `downstream` receives the output; borrowed, must outlive this buffer. Encoding starts off. The user
  // makes this the stream's buffer and puts the previous one back when done.
  explicit Base64OStreamBuf(std::streambuf* downstream);
  // Writes an unfinished encoded tail (with padding) to the downstream buffer.
  ~Base64OStreamBuf() override;

  Base64OStreamBuf(const Base64OStreamBuf&) = delete;
  Base64OStreamBuf& operator=(const Base64OStreamBuf&) = delete;

  // Nesting: only the outermost on starts and the matching outermost off finishes the encoding. An off
  // without a matching on is ignored.
  void switchOn();
  void switchOff();

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char_type* s, std::streamsize n) override;
  int sync() override;

 private:
  std::streambuf* downstream_;
  std::int64_t depth_ = 0;
  Base64Encoder encoder_;
};

// Stream manipulators; they do nothing unless the stream's current buffer is a Base64OStreamBuf.
// Callers keep them balanced.
std::ostream& base64On(std::ostream& stream);
std::ostream& base64Off(std::ostream& stream);

}  // namespace ORVELKASTOSolver
