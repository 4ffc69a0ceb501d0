// A shell command line run in the background for a test: what it prints goes to a file the test can watch
// while it runs, and the test can signal it (as a terminal's Ctrl-C would) and wait for its end with a
// time limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace orvtest {

class BackgroundCommand {
 public:
  // Runs `exec <commandLine>` in /bin/sh, so that a simple command is the process signalled, with its
  // standard output and error into `outputFile`.
  BackgroundCommand(const std::string& commandLine, std::filesystem::path outputFile);
  // Kills and reaps the command when it still runs.
  ~BackgroundCommand();
  BackgroundCommand(const BackgroundCommand&) = delete;
  BackgroundCommand& operator=(const BackgroundCommand&) = delete;

  // True once the output holds `text`; false when `limit` passed first or the command ended without it.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds limit) const;
  // Sends `signalNumber` to the command.
  void signal(int signalNumber) const;
  // The exit code once the command has ended (-1 when a signal ended it); none when `limit` passed
  // first, and the command is then killed.
  std::optional<int> wait(std::chrono::milliseconds limit);
  std::string output() const;

 private:
  std::filesystem::path outputFile_;
  pid_t pid_ = -1;
};

}  // namespace orvtest
