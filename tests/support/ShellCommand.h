// Runs a shell command line for a test and hands back what it printed and how it ended.
#pragma once

#include <string>

namespace orvtest {

struct CommandRun {
  // The exit code; -1 when the command could not start or was ended by a signal.
  int exitCode = -1;
  // Its standard output (append "2>&1" to the command line for standard error too).
  std::string output;
};

CommandRun runCommand(const std::string& commandLine);

// `text` as one single-quoted shell word.
std::string shellQuoted(const std::string& text);

}  // namespace orvtest
