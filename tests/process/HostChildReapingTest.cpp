// A child's end reaches its executor however the host process treats its ended children: SIGCHLD
// ignored (the kernel would reap at once), a handler or a thread that reaps every child, or the kernel
// told to keep none. A child whose end can no longer be known is an error that says so.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "process/ProcessExecutor.h"
#include "tests/support/HostChildReaping.h"
#include "tests/support/ProcessGroups.h"

namespace ORVELKASTOSolver {
namespace {

using orvtest::HostChildReaping;

const std::string kChild = ORV_PROCESS_TEST_CHILD;

ProcessExecutor::Options childOptions(const std::vector<std::string>& arguments) {
  ProcessExecutor::Options options;
  options.setProgram(kChild);
  for (const auto& a : arguments) options.addArgument(a);
  options.setOutputMode(ProcessExecutor::OutputToPipe);
  return options;
}

// True when `pid` is neither running nor a zombie.
bool reaped(pid_t pid) {
  errno = 0;
  return ::kill(pid, 0) == -1 && errno == ESRCH;
}

// The parent of `pid`, from the process table; -1 when it cannot be read.
pid_t parentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t afterName = text.rfind(')');
  if (afterName == std::string::npos) return -1;
  std::istringstream fields(text.substr(afterName + 1));
  char state = 0;
  pid_t parent = -1;
  fields >> state >> parent;
  return parent;
}

void awaitReady(ProcessExecutor& executor) {
  char line[8] = {};
  ASSERT_NE(std::fgets(line, sizeof line, executor.outputFile()), nullptr);
  ASSERT_STREQ(line, "ready\n");
}

class HostChildReapingTest : public ::testing::TestWithParam<HostChildReaping::Kind> {};

TEST_P(HostChildReapingTest, EveryEndOfAChildIsSeenByItsExecutorAndReaped) {
  const HostChildReaping host(GetParam());
  enum class End { join, interrupt, destroy };
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    End end;
    int exitCode;  // after the end; not for a destroyed executor
  };
  const Case cases[] = {
      {"exit", {"exit", "3"}, End::join, 3},
      {"death by signal", {"raise", "15"}, End::join, 128 + SIGTERM},
      {"interrupted hang", {"ready-wait"}, End::interrupt, 128 + SIGINT},
      {"hang ignoring the interrupt", {"ready-ignore", "INT"}, End::interrupt, 128 + SIGTERM},
      {"running at the executor's end", {"ready-wait"}, End::destroy, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pid_t pid = -1;
    {
      ProcessExecutor executor(childOptions(c.arguments));
      executor.start();
      pid = executor.pid();
      if (c.end == End::join) {
        EXPECT_TRUE(executor.join());
      } else {
        awaitReady(executor);
        if (c.end == End::interrupt) executor.interrupt(500);
      }
      if (c.end != End::destroy) {
        EXPECT_FALSE(executor.isRunning());
        EXPECT_EQ(executor.exitCode(), c.exitCode);
      }
    }
    EXPECT_TRUE(reaped(pid));
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostChildReapingTest,
                         ::testing::Values(HostChildReaping::Kind::ignored, HostChildReaping::Kind::reaper,
                                           HostChildReaping::Kind::noChildWait,
                                           HostChildReaping::Kind::reaperThread),
                         [](const auto& info) { return HostChildReaping::name(info.param); });

// The child's end is taken by a process of the library, not by this one. When that process is killed,
// the child dies with it and a wait says that the child is lost, not that it was interrupted.
TEST(HostChildReapingTest, AChildWhoseWaiterWasKilledIsLostWithAClearError) {
  orvtest::adoptOrphans();
  ProcessExecutor executor(childOptions({"ready-wait"}));
  executor.start();
  const pid_t pid = executor.pid();
  awaitReady(executor);
  const pid_t waiter = parentOf(pid);
  ASSERT_GT(waiter, 0);
  ASSERT_NE(waiter, ::getpid()) << "the child's end would reach this process";
  ASSERT_EQ(::kill(waiter, SIGKILL), 0);
  try {
    executor.wait(60000);
    ADD_FAILURE() << "the wait did not fail";
  } catch (const ProcessExecutor::Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Lost the child process with PID " + std::to_string(pid) +
                                         ": its end can no longer be known [errno = 10]");
  }
  EXPECT_FALSE(executor.isRunning());
  EXPECT_EQ(executor.exitCode(), -2);
  EXPECT_TRUE(orvtest::groupGone(pid));
}

// The process that waits for the child holds no descriptor of this one: a pipe's reader sees its end
// once the child and this process have closed theirs, and a killed host's files close with the host.
TEST(HostChildReapingTest, TheChildsWaiterHoldsNoDescriptor) {
  ProcessExecutor executor(childOptions({"ready-wait"}));
  executor.start();
  awaitReady(executor);
  const pid_t waiter = parentOf(executor.pid());
  ASSERT_GT(waiter, 0);
  ASSERT_NE(waiter, ::getpid()) << "the child's end would reach this process";
  const std::filesystem::path descriptors = "/proc/" + std::to_string(waiter) + "/fd";
  ASSERT_TRUE(std::filesystem::is_directory(descriptors));
  EXPECT_TRUE(std::filesystem::is_empty(descriptors));
  executor.interrupt(500);
  EXPECT_FALSE(executor.isRunning());
}

}  // namespace
}  // namespace ORVELKASTOSolver
