// A shell command line run in the background for a test: what it prints goes to a file the test can watch
// while it runs, and the test can signal it (as a terminal's Ctrl-C would) and wait for its end with a
// time limit. A command that crashes leaves no core file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ForkedChild.h"

namespace orvtest {

class BackgroundCommand {
 public:
  struct Options {
    // In a process group of its own, as a terminal starts a job: signalGroup reaches all of it, and the
    // end kills all of it.
    bool ownProcessGroup = false;
    // Variables ("NAME=value") that the command gets in place of the test's own of those names.
    std::vector<std::string> environment;
  };

  // Runs `exec <commandLine>` in /bin/sh, so that a simple command is the process signalled, with its
  // standard output and error into `outputFile` and /dev/null as its standard input.
  BackgroundCommand(const std::string& commandLine, std::filesystem::path outputFile);
  BackgroundCommand(const std::string& commandLine, std::filesystem::path outputFile, const Options& options);
  // Kills and reaps the command when it still runs.
  ~BackgroundCommand() = default;
  BackgroundCommand(const BackgroundCommand&) = delete;
  BackgroundCommand& operator=(const BackgroundCommand&) = delete;

  // The command's process id; -1 when it could not start.
  pid_t pid() const;
  // True once the output holds `text`; false when `limit` passed first or the command ended without it.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds limit) const;
  // Sends `signalNumber` to the command.
  void signal(int signalNumber) const;
  // Sends `signalNumber` to the command's process group, when it has one of its own.
  void signalGroup(int signalNumber) const;
  // The exit code once the command has ended (-1 when a signal ended it); none when `limit` passed
  // first, and the command is then killed.
  std::optional<int> wait(std::chrono::milliseconds limit);
  // The same end as its wait status, which tells the signal too.
  std::optional<int> waitStatus(std::chrono::milliseconds limit);
  std::string output() const;

 private:
  std::filesystem::path outputFile_;
  std::optional<ForkedChild> child_;
};

}  // namespace orvtest
