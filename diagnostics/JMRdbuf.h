// The stream buffer under the run log's stream: every character goes on to the log file's own buffer,
// which is flushed at the end of each line, and, while capturing, completed lines are also handed with
// their severity to the installed log-line handler (the job-manager bridge).
#pragma once

#include <mutex>
#include <streambuf>
#include <string>

namespace ORVELKASTOSolver {

class JMRdbuf : public std::basic_streambuf<char> {
 public:
  // `downstream` receives every character; borrowed, must outlive this buffer. Capturing starts off,
  // severity at 6 ("information").
  explicit JMRdbuf(std::streambuf* downstream);
  ~JMRdbuf() override;

  JMRdbuf(const JMRdbuf&) = delete;
  JMRdbuf& operator=(const JMRdbuf&) = delete;

  // Hands the collected line (when not empty) with the current severity to the log-line handler, then
  // starts a new line at severity 6. A handler that throws loses only its own copy of the line.
  void sendLine();
  void setCapturing(bool capturing);
  // Writes `text` to the file only, never into the collected line (the timestamp prefix). Writing it
  // under the lock, rather than switching capturing off around it, keeps other threads' text captured.
  void writeUncaptured(const std::string& text);
  // Index into LogSeverity for the line being collected.
  void setSeverity(int severity);

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char_type* s, std::streamsize n) override;
  int sync() override;

 private:
  void collect(char ch);

  // Recursive: the handler may itself write to the log on the same thread.
  std::recursive_mutex lock_;
  std::streambuf* downstream_;
  std::string line_;
  bool capturing_ = false;
  int severity_ = 6;
};

}  // namespace ORVELKASTOSolver
