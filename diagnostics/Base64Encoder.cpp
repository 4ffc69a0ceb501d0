// Keeps the bits of the current 3-byte group that are not yet written, already shifted into place.
#include "diagnostics/Base64Encoder.h"

#include <utility>

namespace ORVELKASTOSolver {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

Base64Encoder::Base64Encoder(Sink sink) : sink_(std::move(sink)) {}

Base64Encoder::~Base64Encoder() {
  try {
    finish();
  } catch (...) {
    // A sink that fails at destruction loses the tail only.
  }
}

void Base64Encoder::start() {
  active_ = true;
  pendingBits_ = 0;
  position_ = 0;
  produced_ = 0;
}

void Base64Encoder::put(int sixBits) {
  sink_(kAlphabet[sixBits & 0x3F]);
  ++produced_;
}

void Base64Encoder::encode(unsigned char byte) {
  switch (position_) {
    case 0:
      put(byte >> 2);
      pendingBits_ = (byte & 0x03) << 4;
      position_ = 1;
      break;
    case 1:
      put(pendingBits_ | (byte >> 4));
      pendingBits_ = (byte & 0x0F) << 2;
      position_ = 2;
      break;
    default:
      put(pendingBits_ | (byte >> 6));
      put(byte & 0x3F);
      pendingBits_ = 0;
      position_ = 0;
      break;
  }
}

void Base64Encoder::encode(const char* bytes, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) encode(static_cast<unsigned char>(bytes[k]));
}

void Base64Encoder::finish() {
  if (!active_) return;
  active_ = false;
  if (position_ != 0) put(pendingBits_);
  while (produced_ % 4 != 0) {
    sink_('=');
    ++produced_;
  }
  pendingBits_ = 0;
  position_ = 0;
}

}  // namespace ORVELKASTOSolver
