// No put area: every character comes through overflow or xsputn and is either passed on or encoded.
#include "diagnostics/Base64OStreamBuf.h"

namespace ORVELKASTOSolver {

Base64OStreamBuf::Base64OStreamBuf(std::streambuf* downstream)
    : downstream_(downstream), encoder_([downstream](char c) { downstream->sputc(c); }) {}

Base64OStreamBuf::~Base64OStreamBuf() = default;

void Base64OStreamBuf::switchOn() {
  if (depth_++ == 0) encoder_.start();
}

void Base64OStreamBuf::switchOff() {
  // An unmatched off would otherwise leave a negative depth that encodes without a started encoder.
  if (depth_ == 0) return;
  if (--depth_ == 0) encoder_.finish();
}

Base64OStreamBuf::int_type Base64OStreamBuf::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::eof();
  if (depth_ == 0) return downstream_->sputc(traits_type::to_char_type(ch));
  encoder_.encode(static_cast<unsigned char>(traits_type::to_char_type(ch)));
  return 0;
}

std::streamsize Base64OStreamBuf::xsputn(const char_type* s, std::streamsize n) {
  if (depth_ == 0) return downstream_->sputn(s, n);
  encoder_.encode(s, static_cast<std::size_t>(n));
  return n;
}

int Base64OStreamBuf::sync() { return downstream_->pubsync(); }

std::ostream& base64On(std::ostream& stream) {
  if (auto* filter = dynamic_cast<Base64OStreamBuf*>(stream.rdbuf())) filter->switchOn();
  return stream;
}

std::ostream& base64Off(std::ostream& stream) {
  if (auto* filter = dynamic_cast<Base64OStreamBuf*>(stream.rdbuf())) filter->switchOff();
  return stream;
}

}  // namespace ORVELKASTOSolver
