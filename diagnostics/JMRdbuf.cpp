// Characters reach the file buffer under the same lock that collects lines, so writes of different
// threads never overlap inside the file buffer.
#include "diagnostics/JMRdbuf.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "diagnostics/Log.h"

namespace ORVELKASTOSolver {

namespace {
std::atomic<LogLineHandler> lineHandler{nullptr};
}  // namespace

void setLogLineHandler(LogLineHandler handler) { lineHandler.store(handler); }

JMRdbuf::JMRdbuf(std::streambuf* downstream) : downstream_(downstream) {}

JMRdbuf::~JMRdbuf() = default;

void JMRdbuf::sendLine() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // The line is taken before the handler runs, so a handler that writes to the log starts a new line
  // instead of sending this one again.
  std::string text = std::move(line_);
  line_.clear();
  const int severity = severity_;
  severity_ = 6;
  if (text.empty()) return;
  LogLineHandler handler = lineHandler.load();
  if (handler == nullptr) return;
  try {
    handler(text, severity);
  } catch (...) {
    // The line is in the file already; an exception here would leave the log stream failed for good.
  }
}

void JMRdbuf::setCapturing(bool capturing) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  capturing_ = capturing;
}

void JMRdbuf::setSeverity(int severity) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  severity_ = severity;
}

void JMRdbuf::writeUncaptured(const std::string& text) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  downstream_->sputn(text.data(), static_cast<std::streamsize>(text.size()));
}

void JMRdbuf::collect(char ch) {
  if (ch == '\n') {
    sendLine();
  } else {
    line_.push_back(ch);
  }
}

JMRdbuf::int_type JMRdbuf::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return ch;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const char c = traits_type::to_char_type(ch);
  // The file gets the character before its line is handed on, so that a handler writing to the log
  // puts its text after this line.
  const int_type result = downstream_->sputc(c);
  // Every completed line reaches the file at once, whether it ended in std::endl or in "\n": a run that
  // is killed or hangs afterwards still leaves it.
  if (c == '\n') downstream_->pubsync();
  if (capturing_) collect(c);
  return result;
}

std::streamsize JMRdbuf::xsputn(const char_type* s, std::streamsize n) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const std::streamsize written = downstream_->sputn(s, n);
  if (n > 0 && std::memchr(s, '\n', static_cast<std::size_t>(n)) != nullptr) downstream_->pubsync();
  if (capturing_) {
    for (std::streamsize k = 0; k < n; ++k) collect(s[k]);
  }
  return written;
}

int JMRdbuf::sync() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return downstream_->pubsync();
}

}  // namespace ORVELKASTOSolver
